#pragma once

#include <gdk/gdk.h>

#include <string>

namespace cabinet::share {

// Saves what the X screen shows (every window, popovers included) as a PNG.
// False with a reason when the display is not X11 or the capture fails.
bool captureScreen(GdkDisplay* display, const std::string& path, std::string& why);

}  // namespace cabinet::share
