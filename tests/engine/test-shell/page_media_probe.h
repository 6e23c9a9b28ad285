#pragma once

#include "cabinet/bridge/host_controller.h"
#include "cabinet/bridge/service.h"

namespace cabinet::testing {

// A test-only service, bridge name "PageMedia": "suspend" and "resume" send
// the shell's media events to the page, as a move to the background and back
// does, so a page can drive them in any order. Each answers after its event.
class PageMediaProbe : public bridge::Service {
 public:
  explicit PageMediaProbe(bridge::HostController& host);
};

}  // namespace cabinet::testing
