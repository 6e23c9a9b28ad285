#pragma once

#include <webkit/webkit.h>

namespace cabinet::app {

// Switches on the engine features of kEnabledEngineFeatures in `settings`.
void enableEngineFeatures(WebKitSettings* settings);

}  // namespace cabinet::app
