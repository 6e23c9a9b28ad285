#pragma once

#include <webkit/webkit.h>

#include <string>

namespace cabinet::webview {

// Keeps the web view's main frame on the app origin: http(s) links and new
// windows the page opens go to the desktop's default browser instead, and
// every other navigation away is refused. Frames inside the page may load
// what they like.
// `appOrigin` is the game's, "http://127.0.0.1:PORT".
void installNavigationPolicy(WebKitWebView* webView, const std::string& appOrigin);

// A navigation of the main frame that the page runtime caught before it
// started: an http(s) URL off the app's origin goes to the browser; answers
// whether it went.
bool leaveForBrowser(const char* uri, const std::string& appOrigin);

}  // namespace cabinet::webview
