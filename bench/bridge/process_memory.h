#pragma once

#include "cabinet/bridge/json.h"

namespace cabinet::bench {

// {"shellHwmKiB", "shellRssKiB", "webHwmKiB", "webRssKiB"}: this process's
// peak and current resident memory, and those of its WebKitWebProcess child.
bridge::Json memoryReport();

}  // namespace cabinet::bench
