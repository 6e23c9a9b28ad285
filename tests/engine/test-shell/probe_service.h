#pragma once

#include "cabinet/bridge/service.h"

namespace cabinet::testing {

// A service for in-engine tests of the bridge itself, bridge name "Probe":
// echo, empty answer, rejection, keep-alive stream, event, a long text answer
// and a long text stream.
class ProbeService : public bridge::Service {
 public:
  ProbeService();
};

}  // namespace cabinet::testing
