#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/pad_navigation.h"
#include "cabinet/webview/screen_style.h"
#include "cabinet/webview/stopped_game_text.h"

namespace cabinet::webview {

// The screen shown in the game's window once the game stopped for good:
// dark, large type, nothing selectable, and two buttons the keyboard and a
// gamepad reach. Escape (or B) leaves full screen. It fits any window: what
// a small one cannot show at once scrolls.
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
  GtkWindow* window_;
  ScreenStyle style_;
  glib::ObjectPtr<GtkWidget> root_;
  GtkWidget* startAgainButton_ = nullptr;  // owned by root_
  GtkWidget* quitButton_ = nullptr;
  std::function<void()> startAgain_;
  std::function<void()> quit_;
  std::unique_ptr<PadNavigation> navigation_;
};

}  // namespace cabinet::webview
