#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// Sets WebKitGTK's run-time features in `settings` from one walk of the
// engine's feature list: the features of kEnabledEngineFeatures on, and the
// refresh-rate switches as unlockHighRefreshRate says.
void applyEngineFeatures(WebKitSettings* settings);

}  // namespace cabinet::webview
