#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/pad_actions.h"

namespace cabinet::webview {

// Moves the keyboard's focus among a screen's buttons, in their order, with
// the arrow keys and a gamepad's D-pad; A (or Start) presses the focused
// button, B or Escape calls `cancel`. Return and Space press the focused
// button as on any button. Pads also report while the player is in another
// window: only the screen of the active window follows them.
class PadNavigation {
 public:
  PadNavigation(GtkWidget* root, std::vector<GtkWidget*> targets, std::function<void()> cancel);
  ~PadNavigation();
  PadNavigation(const PadNavigation&) = delete;
  PadNavigation& operator=(const PadNavigation&) = delete;

  void focusFirst();

 private:
  struct Gamepads;
  static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                             gpointer self);
  void act(PadAction action);
  void padButton(std::uint16_t button);

  glib::ObjectPtr<GtkWidget> root_;
  std::vector<glib::ObjectPtr<GtkWidget>> targets_;
  glib::ObjectPtr<GtkEventController> keys_;
  std::function<void()> cancel_;
  std::unique_ptr<Gamepads> gamepads_;
};

}  // namespace cabinet::webview
