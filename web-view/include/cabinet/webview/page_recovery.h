#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/page_restarts.h"
#include "cabinet/webview/stopped_game_screen.h"

namespace cabinet::webview {

// Why the engine ended a page's web process, for the shell's log. The engine
// tells a crash from a kill by no one (the kernel's OOM killer included).
const char* terminationReasonText(WebKitWebProcessTerminationReason reason);

// What the shell does when the page's web process ends: says why on standard
// error and loads the game again (its website data lives in the network
// process and is kept); once PageRestarts gives up it shows the stopped-game
// screen instead, whose "Start again" loads the game with a clean slate and
// whose "Quit" closes the window.
class PageRecovery {
 public:
  PageRecovery();
  ~PageRecovery();
  void setHelp(StoppedGameHelp help) { help_ = std::move(help); }

  // `startUrl` is the page loaded again.
  void pageEnded(WebKitWebView* view, GtkWindow* window, WebKitWebProcessTerminationReason reason,
                 const std::string& startUrl);

  // The game was not loaded again: the shell should end with a failure.
  bool gaveUp() const noexcept { return gaveUp_; }

 private:
  void startAgain();
  void quit();

  PageRestarts restarts_;
  bool gaveUp_ = false;
  StoppedGameHelp help_;
  glib::ObjectPtr<WebKitWebView> view_;
  GtkWindow* window_ = nullptr;
  std::string startUrl_;
  std::unique_ptr<StoppedGameScreen> screen_;
  guint pendingSource_ = 0;
};

}  // namespace cabinet::webview
