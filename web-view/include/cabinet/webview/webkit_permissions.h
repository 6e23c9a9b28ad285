#pragma once

#include <webkit/webkit.h>

#include "cabinet/base/object_ptr.h"

namespace cabinet::webview {

// Answers the web view's permission requests and permission-state queries
// from the permission policy, so nothing is left to the engine's default
// (which refuses requests and answers queries with "prompt").
void installPermissionPolicy(WebKitWebView* view);

// The web view's website policies, autoplay's from the permission policy: a
// web view is made with them (they cannot be changed after).
glib::ObjectPtr<WebKitWebsitePolicies> makeWebsitePolicies();

}  // namespace cabinet::webview
