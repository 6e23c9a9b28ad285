#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace cabinet::share {

// What the X screen shows (every window, popovers included), 8-bit RGB.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<guchar> rgb;
};

// False with a reason when the display is not X11 or the capture fails.
bool captureScreen(GdkDisplay* display, ScreenImage& image, std::string& why);
bool savePng(const ScreenImage& image, const std::string& path, std::string& why);

// Where the native surface of `widget` (a window, a popover) lies on the
// screen; false when it has none or the display is not X11.
bool surfaceArea(GtkWidget* widget, GdkRectangle& area);

// The mean luminance (0 to 255, Rec. 709) of the pixels inside `inside` and,
// when `outside` is given, outside it. False when there are none.
bool meanLuminance(const ScreenImage& image, const GdkRectangle& inside,
                   const GdkRectangle* outside, double& mean);

}  // namespace cabinet::share
