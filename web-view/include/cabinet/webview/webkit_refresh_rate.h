#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// unlockHighRefreshRate over WebKitGTK's run-time feature list.
void unlockHighRefreshRate(WebKitSettings* settings);

}  // namespace cabinet::webview
