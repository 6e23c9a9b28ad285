// Apart from the rules of canvas_acceleration.cc: whatever calls the engine
// links its library, which the rules' tests would then load for nothing.
#include <webkit/webkit.h>

#include "cabinet/webview/canvas_acceleration.h"

namespace cabinet::webview {

EngineVersion runningEngineVersion() {
  return {webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()};
}

}  // namespace cabinet::webview
