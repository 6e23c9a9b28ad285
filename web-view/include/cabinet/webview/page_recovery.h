#pragma once

#include <webkit/webkit.h>

#include <string>

#include "cabinet/webview/page_restarts.h"

namespace cabinet::webview {

// Why the engine ended a page's web process, in words for the player.
const char* terminationReasonText(WebKitWebProcessTerminationReason reason);

// What the shell does when the page's web process ends: says why on standard
// error and loads the game again (its website data lives in the network
// process and is kept); after too many ends in a short time it puts a plain
// message in the window instead.
class PageRecovery {
 public:
  // `startUrl` is the page loaded again.
  void pageEnded(WebKitWebView* view, GtkWindow* window, WebKitWebProcessTerminationReason reason,
                 const std::string& startUrl);

  // The game was not loaded again: the shell should end with a failure.
  bool gaveUp() const noexcept { return gaveUp_; }

 private:
  PageRestarts restarts_;
  bool gaveUp_ = false;
};

}  // namespace cabinet::webview
