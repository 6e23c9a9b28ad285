#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// Ends the web process a cross-origin-isolated game's page leaves behind.
// The engine starts each page in an ordinary web process and moves a page
// served with COOP and COEP to an isolated one once its response arrives; the
// ordinary one, used for nothing, then waits in the engine's process cache
// for a page of the same site (up to half an hour, at some 200 MB). Once the
// game's page has committed, after the view's first load and after each load
// that follows an ended web process, the cache is emptied.
void installSpentProcessRelease(WebKitWebView* webView);

// Empties the cache once more after the view's next load commits: the shell
// loads the page again in an isolated process, leaving the one it ran in.
void releaseSpentProcessAfterNextLoad(WebKitWebView* webView);

}  // namespace cabinet::webview
