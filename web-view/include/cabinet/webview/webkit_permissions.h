#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// Answers the web view's permission requests and permission-state queries
// from the permission policy, so nothing is left to the engine's default
// (which refuses requests and answers queries with "prompt").
void installPermissionPolicy(WebKitWebView* view);

}  // namespace cabinet::webview
