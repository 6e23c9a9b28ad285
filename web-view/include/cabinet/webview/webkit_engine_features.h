#pragma once

#include <webkit/webkit.h>

namespace cabinet::webview {

// Switches on the engine features of kEnabledEngineFeatures in `settings`.
void enableEngineFeatures(WebKitSettings* settings);

}  // namespace cabinet::webview
