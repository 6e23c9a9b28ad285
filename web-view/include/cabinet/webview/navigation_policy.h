#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// Keeps the web view's main frame on the app origin: http(s) links and new
// windows the page opens go to the desktop's default browser instead, and
// every other navigation away is refused. Frames inside the page may load
// what they like.
void installNavigationPolicy(WebKitWebView* webView);

// A navigation of the main frame that the page runtime caught before it
// started: an http(s) URL off the app's origin goes to the browser; answers
// whether it went.
bool leaveForBrowser(const char* uri);

}  // namespace cabinet::webview
