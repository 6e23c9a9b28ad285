/* Saves what an X window shows as a PNG: the engine tests' picture of a
 * screen the shell draws itself (no --screenshot reaches it).
 *   cabinet-grab-window WINDOW-ID FILE.png */
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s WINDOW-ID FILE.png\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cabinet-grab-window: no display\n");
    return 1;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    fprintf(stderr, "cabinet-grab-window: no window %s\n", argv[1]);
    return 1;
  }
  cairo_surface_t* surface = cairo_xlib_surface_create(display, window, attributes.visual,
                                                       attributes.width, attributes.height);
  cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  XCloseDisplay(display);
  if (status != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "cabinet-grab-window: %s\n", cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
