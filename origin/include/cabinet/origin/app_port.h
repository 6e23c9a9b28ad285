#pragma once

#include <string_view>

namespace cabinet::origin {

// The app's loopback port when none is asked for: the same for every launch
// of one app id, so its origin (and the website data the engine keeps under
// it) stays. Never change the hash: players' localStorage and IndexedDB live
// under the port it gives. Below the kernel's range for outgoing connections,
// which could hold it.
int defaultPortForAppId(std::string_view appId);

}  // namespace cabinet::origin
