#pragma once

#include <webkit/webkit.h>

namespace cabinet::app {

// unlockHighRefreshRate over WebKitGTK's run-time feature list.
void unlockHighRefreshRate(WebKitSettings* settings);

}  // namespace cabinet::app
