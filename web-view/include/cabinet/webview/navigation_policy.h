#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// Keeps the web view's main frame on the app origin: http(s) links and new
// windows the page opens go to the desktop's default browser instead, and
// every other navigation away is refused. Frames inside the page may load
// what they like.
void installNavigationPolicy(WebKitWebView* webView);

}  // namespace cabinet::webview
