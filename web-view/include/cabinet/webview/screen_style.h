#pragma once

#include <gtk/gtk.h>

#include "cabinet/base/object_ptr.h"

namespace cabinet::webview {

// The look of the shell's own screens over a game (the stopped game, the
// share sheet): light on dark, large type and targets, a focus ring that
// shows. Given to the display while the object lives; a screen's root
// carries kScreenClass, a dark card (a popover, a small window) kCardClass
// besides, and lines of lesser weight kHelpClass.
class ScreenStyle {
 public:
  static constexpr const char* kScreenClass = "cabinet-screen";
  static constexpr const char* kCardClass = "cabinet-screen-card";
  static constexpr const char* kHeadingClass = "cabinet-screen-heading";
  static constexpr const char* kHelpClass = "cabinet-screen-help";

  explicit ScreenStyle(GdkDisplay* display);
  ~ScreenStyle();
  ScreenStyle(const ScreenStyle&) = delete;
  ScreenStyle& operator=(const ScreenStyle&) = delete;

 private:
  glib::ObjectPtr<GdkDisplay> display_;
  glib::ObjectPtr<GtkCssProvider> provider_;
};

// A line of text for such a screen: wrapped anywhere it must (a long path
// included, so it never widens the screen), centred, not selectable.
GtkWidget* screenTextLine(const char* text, const char* styleClass);

}  // namespace cabinet::webview
