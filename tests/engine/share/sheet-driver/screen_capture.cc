/*
 * Copies the X root window into a packed RGB buffer, writes such a buffer out as a PNG and
 * averages the brightness of parts of it. Widget rectangles are given in root window coordinates,
 * the same ones that index the captured pixels, so a caller can pass them straight to the
 * brightness measure. Failures come back as false, with a reason where the function takes one.
 */
#include "screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "cabinet/base/object_ptr.h"

namespace cabinet::share {
namespace {

// Counts the zero bits below the mask's lowest set bit: 0xff0000 gives 16. A zero mask gives 0,
// since the loop tests for it first.
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The right and bottom edges lie outside: x 10 with width 5 covers 10 to 14.
bool within(const GdkRectangle& area, int x, int y) {
  return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

}  // namespace

bool captureScreen(GdkDisplay* display, ScreenImage& out, std::string& why) {
  if (!GDK_IS_X11_DISPLAY(display)) {
    why = "not an X11 display";
    return false;
  }
  Display* x = gdk_x11_display_get_xdisplay(display);
  // Waits until the server has handled the requests already sent on this connection, so the
  // picture includes them. False keeps the queued events for GTK.
  XSync(x, False);
  Window root = DefaultRootWindow(x);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, root, &attributes)) {
    why = "no root window";
    return false;
  }
  XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    why = "XGetImage failed";
    return false;
  }
  out.width = image->width;
  out.height = image->height;
  const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask),
            bs = shiftOf(image->blue_mask);
  // Rows are packed without padding, which savePng relies on for its stride of three bytes per
  // pixel. The cast comes first so that the product is computed in size_t.
  out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
  for (int y = 0; y < out.height; ++y) {
    for (int xx = 0; xx < out.width; ++xx) {
      unsigned long pixel = XGetPixel(image, xx, y);
      guchar* rgb = &out.rgb[(static_cast<size_t>(y) * out.width + xx) * 3];
      rgb[0] = static_cast<guchar>((pixel & image->red_mask) >> rs);
      rgb[1] = static_cast<guchar>((pixel & image->green_mask) >> gs);
      rgb[2] = static_cast<guchar>((pixel & image->blue_mask) >> bs);
    }
  }
  XDestroyImage(image);
  return true;
}

bool savePng(const ScreenImage& image, const std::string& path, std::string& why) {
  // g_bytes_new copies the pixels, so the texture does not depend on the image's buffer.
  glib::Handle<GBytes, g_bytes_unref> bytes(g_bytes_new(image.rgb.data(), image.rgb.size()));
  auto texture = glib::ObjectPtr<GdkTexture>::adopt(gdk_memory_texture_new(
      image.width, image.height, GDK_MEMORY_R8G8B8, bytes.get(), image.width * 3));
  if (!gdk_texture_save_to_png(texture.get(), path.c_str())) {
    why = "could not write " + path;
    return false;
  }
  return true;
}

bool surfaceArea(GtkWidget* widget, GdkRectangle& area) {
  GtkNative* native = GTK_IS_NATIVE(widget) ? GTK_NATIVE(widget) : gtk_widget_get_native(widget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
  Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  Window window = gdk_x11_surface_get_xid(surface);
  XWindowAttributes attributes;
  Window child = 0;
  // The position in the attributes is relative to the parent, which can be a window manager's
  // frame, so the window's origin is translated to the root instead.
  if (!XGetWindowAttributes(x, window, &attributes) ||
      !XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &area.x, &area.y, &child))
    return false;
  area.width = attributes.width;
  area.height = attributes.height;
  return true;
}

bool meanLuminance(const ScreenImage& image, const GdkRectangle& inside,
                   const GdkRectangle* outside, double& mean) {
  double sum = 0;
  long count = 0;
  // Clamping to the picture leaves out the part of a rectangle that lies off the screen and keeps
  // the index in range.
  for (int y = std::max(0, inside.y); y < std::min(image.height, inside.y + inside.height); ++y) {
    for (int x = std::max(0, inside.x); x < std::min(image.width, inside.x + inside.width); ++x) {
      if (outside && within(*outside, x, y)) continue;
      const guchar* rgb = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      // The weights add up to 1, so white gives 255, while pure green gives about 182.
      sum += 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
      ++count;
    }
  }
  // Nothing was counted when the rectangle is empty, off the screen or wholly covered by the
  // excluded one; mean is then left as it was.
  if (count == 0) return false;
  mean = sum / count;
  return true;
}

}  // namespace cabinet::share
