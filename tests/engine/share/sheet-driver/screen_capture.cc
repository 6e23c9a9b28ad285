/*
 * Copies the X root window into client memory, unpacks its pixels into tightly packed RGB bytes
 * and lets a GDK texture write them as a PNG. Each failure puts its reason in the caller's string
 * and returns false at once.
 */
#include "screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include <vector>

#include "cabinet/base/object_ptr.h"

namespace cabinet::share {
namespace {

// Counts the zero bits below a colour mask: 0xff0000 gives 16 and 0xff gives 0. An empty mask
// gives 0 instead of looping forever.
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

bool captureScreen(GdkDisplay* display, const std::string& path, std::string& why) {
  if (!GDK_IS_X11_DISPLAY(display)) {
    why = "not an X11 display";
    return false;
  }
  Display* x = gdk_x11_display_get_xdisplay(display);
  // Waits until the server has handled the drawing requests queued on this connection, so they
  // show in the picture.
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
  // Copied out because the image is destroyed before the texture is built.
  const int width = image->width, height = image->height;
  const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask),
            bs = shiftOf(image->blue_mask);
  std::vector<guchar> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int xx = 0; xx < width; ++xx) {
      unsigned long pixel = XGetPixel(image, xx, y);
      guchar* out = &rgb[(static_cast<size_t>(y) * width + xx) * 3];
      // With the usual masks, pixel 0x336699 becomes 0x33, 0x66, 0x99.
      out[0] = static_cast<guchar>((pixel & image->red_mask) >> rs);
      out[1] = static_cast<guchar>((pixel & image->green_mask) >> gs);
      out[2] = static_cast<guchar>((pixel & image->blue_mask) >> bs);
    }
  }
  XDestroyImage(image);
  glib::Handle<GBytes, g_bytes_unref> bytes(g_bytes_new(rgb.data(), rgb.size()));
  auto texture = glib::ObjectPtr<GdkTexture>::adopt(
      gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8, bytes.get(), width * 3));
  if (!gdk_texture_save_to_png(texture.get(), path.c_str())) {
    why = "could not write " + path;
    return false;
  }
  return true;
}

}  // namespace cabinet::share
