#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cabinet/base/result.h"

namespace cabinet::app {

// Once `webView` has loaded its page and the window has shown a few more
// frames, saves the window as a PNG at `file` and calls `done` with the
// outcome.
void saveScreenshotWhenShown(GtkWindow* window, WebKitWebView* webView, std::filesystem::path file,
                             std::function<void(Result<> saved)> done);

}  // namespace cabinet::app
