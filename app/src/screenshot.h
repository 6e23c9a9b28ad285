#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cabinet/base/result.h"

namespace cabinet::app {

// A screenshot under way; dropped, it stops and never calls back.
class ScreenshotCapture {
 public:
  struct State;
  explicit ScreenshotCapture(std::shared_ptr<State> state);
  ~ScreenshotCapture();
  ScreenshotCapture(const ScreenshotCapture&) = delete;
  ScreenshotCapture& operator=(const ScreenshotCapture&) = delete;

 private:
  std::shared_ptr<State> state_;
};

// Once `webView` has loaded its page and the window has shown a few more
// frames, saves the window as a PNG at `file` and calls `done` with the
// outcome, unless the capture has been dropped by then.
[[nodiscard]] std::unique_ptr<ScreenshotCapture> saveScreenshotWhenShown(
    GtkWindow* window, WebKitWebView* webView, std::filesystem::path file,
    std::function<void(Result<> saved)> done);

}  // namespace cabinet::app
