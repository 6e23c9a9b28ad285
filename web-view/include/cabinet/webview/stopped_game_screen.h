#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/base/object_ptr.h"

namespace cabinet::webview {

// Where a player whose game stopped can turn; empty fields are left out.
struct StoppedGameHelp {
  std::string gameTitle;
  std::string homepage;
  std::string developerName;
  std::string developerEmail;
  std::filesystem::path consoleLog;  // what the game printed
};

// The words of the screen.
struct StoppedGameText {
  std::string heading;
  std::string what;               // what happened, in a player's words
  std::vector<std::string> help;  // one line each
};

StoppedGameText stoppedGameText(const StoppedGameHelp& help,
                                WebKitWebProcessTerminationReason reason);

// What a gamepad button does on the screen.
enum class GamepadAction { None, Confirm, Previous, Next };
// `button` is a Linux input event code, as libmanette reports it.
GamepadAction gamepadButtonAction(std::uint16_t button);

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
