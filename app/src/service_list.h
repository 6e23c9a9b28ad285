#pragma once

#include <vector>

#include "cabinet/bridge/host_controller.h"

namespace cabinet::app {

// The native services the shipped shell offers every game.
std::vector<bridge::ServiceFactory> shippedServices();

}  // namespace cabinet::app
