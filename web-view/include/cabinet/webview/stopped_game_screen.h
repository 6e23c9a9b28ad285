#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/stopped_game_text.h"

namespace cabinet::webview {

// The screen shown in the game's window once the game stopped for good:
// dark, large type, nothing selectable, and two buttons the keyboard and a
// gamepad reach. Escape leaves full screen.
class StoppedGameScreen {
 public:
  StoppedGameScreen(GtkWindow* window, const StoppedGameText& text,
                    std::function<void()> startAgain, std::function<void()> quit);
  ~StoppedGameScreen();
  StoppedGameScreen(const StoppedGameScreen&) = delete;
  StoppedGameScreen& operator=(const StoppedGameScreen&) = delete;

  GtkWidget* widget() const noexcept { return root_.get(); }
  // Puts the keyboard's focus on "Start again".
  void focus();

 private:
  struct Gamepads;
  static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                             gpointer self);
  void gamepadButton(std::uint16_t button);

  GtkWindow* window_;
  glib::ObjectPtr<GtkWidget> root_;
  GtkWidget* startAgainButton_ = nullptr;
  GtkEventController* keys_ = nullptr;  // owned by root_
  glib::ObjectPtr<GtkCssProvider> style_;
  std::function<void()> startAgain_;
  std::function<void()> quit_;
  std::unique_ptr<Gamepads> gamepads_;
};

}  // namespace cabinet::webview
