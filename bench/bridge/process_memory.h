#pragma once

#include "cabinet/bridge/json.h"

namespace cabinet::bench {

// {"shellHwmKiB", "shellRssKiB", "webHwmKiB", "webRssKiB"}: this process's
// peak and current resident memory, and those of the WebKitWebProcess its
// page runs in.
bridge::Json memoryReport();

}  // namespace cabinet::bench
