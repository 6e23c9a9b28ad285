// A bare web view that serves a web root through the bundle scheme and the
// media server, injects the media-URL runtime file the way the shell does,
// and prints console lines on standard output: the content layer's tests
// run on it without the rest of the shell.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cabinet/bridge/app_origin.h"
#include "cabinet/bridge/bundle_scheme.h"
#include "cabinet/bridge/media_server.h"

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void onConsole(WebKitUserContentManager*, JSCValue* value, gpointer) {
  char* line = jsc_value_to_string(value);
  std::printf("%s\n", line);
  std::fflush(stdout);
  g_free(line);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the engine runner's arguments: flags, then the web root.
  std::string root;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--data-dir") {
      ++i;
    } else if (arg.rfind("--", 0) != 0) {
      root = arg;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: %s [--windowed] [--data-dir DIR] WEB_ROOT\n", argv[0]);
    return 2;
  }
  gtk_init();

  WebKitWebContext* context = webkit_web_context_new();
  cabinet::bridge::registerBundleScheme(context, root);
  auto media = cabinet::bridge::MediaServer::start(root);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "probeConsole", nullptr);
  g_signal_connect(content, "script-message-received::probeConsole", G_CALLBACK(onConsole),
                   nullptr);
  nlohmann::json init = {{"mediaBaseUrl", media ? nlohmann::json(media->baseUrl()) : nullptr}};
  std::string script = "window.__probeInit = " + init.dump() + ";\n" +
                       readFile(CABINET_PROBE_CONSOLE_JS) + "\n" +
                       readFile(CABINET_PROBE_RUNTIME_JS);
  WebKitUserScript* userScript =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, userScript);
  webkit_user_script_unref(userScript);

  auto* webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", content, nullptr));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(webView, "close", G_CALLBACK(g_main_loop_quit), loop);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(webView));
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(webView, std::string(cabinet::bridge::kAppIndexUrl).c_str());

  g_main_loop_run(loop);
  gtk_window_destroy(GTK_WINDOW(window));
  g_main_loop_unref(loop);
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}
