/*
 * Settles canvas acceleration: an explicit request wins, otherwise the engine version decides, so
 * 2.50 gives false and 2.52 true.
 */
#include "cabinet/webview/canvas_acceleration.h"

namespace cabinet::webview {

bool engineHasCanvasCacheBug(EngineVersion version) {
  return version.major < 2 || (version.major == 2 && version.minor < 52);
}

bool canvasAccelerated(std::optional<bool> requested, EngineVersion version) {
  return requested.value_or(!engineHasCanvasCacheBug(version));
}

}  // namespace cabinet::webview
