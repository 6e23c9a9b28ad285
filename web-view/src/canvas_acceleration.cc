#include "cabinet/webview/canvas_acceleration.h"

#include <webkit/webkit.h>

namespace cabinet::webview {

bool engineHasCanvasCacheBug(EngineVersion version) {
  return version.major < 2 || (version.major == 2 && version.minor < 52);
}

bool canvasAccelerated(std::optional<bool> requested, EngineVersion version) {
  return requested.value_or(!engineHasCanvasCacheBug(version));
}

EngineVersion runningEngineVersion() {
  return {webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()};
}

}  // namespace cabinet::webview
