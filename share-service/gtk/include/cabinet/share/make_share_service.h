#pragma once

#include <memory>

#include "cabinet/bridge/host_controller.h"
#include "cabinet/bridge/service.h"

namespace cabinet::share {

// Windows at least this wide (in pixels) show the share sheet as a popover
// over the middle of the web view; narrower ones as a full modal sheet.
inline constexpr int kLargeWindowWidth = 700;

// The "Share" service for one host, presenting Cabinet's share sheet over the
// host's window.
std::shared_ptr<bridge::Service> makeShareService(bridge::HostController& host);

}  // namespace cabinet::share
