// The shell with the 2D canvas's acceleration forced on or off by
// CABINET_CANVAS_BENCH_ACCELERATION (on, off; anything else leaves the
// shell's own choice), for bench/canvas-deaths/run.
#include <webkit/webkit.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "cabinet/app/application.h"

int main(int argc, char** argv) {
  using cabinet::bridge::HostController;
  using cabinet::bridge::Service;
  return cabinet::app::runApplication(
      argc, argv, {[](HostController& controller) -> std::shared_ptr<Service> {
        // Services are made once the web view exists and before its first load.
        WebKitSettings* settings = webkit_web_view_get_settings(controller.webView());
        const char* wanted = std::getenv("CABINET_CANVAS_BENCH_ACCELERATION");
        const std::string_view mode = wanted ? wanted : "";
        if (mode == "on" || mode == "off")
          webkit_settings_set_enable_2d_canvas_acceleration(settings, mode == "on");
        std::cerr << "canvas-bench: WebKitGTK " << webkit_get_major_version() << "."
                  << webkit_get_minor_version() << "." << webkit_get_micro_version()
                  << ", 2D canvas acceleration "
                  << (webkit_settings_get_enable_2d_canvas_acceleration(settings) ? "on" : "off")
                  << "\n";
        return nullptr;
      }});
}
