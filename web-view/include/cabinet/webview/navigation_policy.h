#pragma once

#include <webkit/webkit.h>

#include <string>

namespace cabinet::webview {

// Keeps the web view's main frame on the app origin: http(s) links and new
// windows the page opens go to the desktop's default browser instead, and
// every other navigation away is refused. Frames inside the page may load
// what they like. The browser opens only for the player: once per click or
// key press on the view, within a few seconds of it, a few times a minute at
// most (LeaveGate), and is given the shell's own rebuilding of the URL.
// `appOrigin` is the game's, "http://127.0.0.1:PORT".
void installNavigationPolicy(WebKitWebView* webView, const std::string& appOrigin);

// A navigation of the main frame that the page runtime caught before it
// started: an http(s) URL off the app's origin goes to the browser; answers
// whether it was one (the player's input and the minute's launches then
// decide whether the browser opens).
bool leaveForBrowser(WebKitWebView* webView, const char* uri, const std::string& appOrigin);

}  // namespace cabinet::webview
