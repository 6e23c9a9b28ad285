#pragma once

#include "cabinet/bridge/service.h"

namespace cabinet::testing {

// A service for in-engine tests of the bridge itself, bridge name "Probe":
// echo, empty answer, rejection, keep-alive stream, event, a long text answer
// and a long text stream, the size of a long option, and the order calls arrive in.
class ProbeService : public bridge::Service {
 public:
  ProbeService();

 private:
  std::int64_t arrivals_ = 0;  // the service's own queue runs its handlers one by one
};

}  // namespace cabinet::testing
