#pragma once

#include <memory>
#include <vector>

#include "cabinet/bridge/host_controller.h"
#include "cabinet/files/download_engine.h"

namespace cabinet::app {

// The native services the shipped shell offers every game; its downloads run
// on `downloads`, the game's engine.
std::vector<bridge::ServiceFactory> shippedServices(
    std::shared_ptr<files::DownloadEngine> downloads);

}  // namespace cabinet::app
