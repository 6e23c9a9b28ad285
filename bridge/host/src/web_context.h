#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <string>

#include "cabinet/bridge/json.h"
#include "cabinet/bridge/service_host.h"

namespace cabinet::bridge {

// The name of the script message handler the runtime posts to.
inline constexpr const char* kMessageHandlerName = "cabinet";

// The process-wide web context every window shares, with the web-process
// extension set up once. Main thread.
WebKitWebContext* sharedWebContext();

// The game's folder, which web processes started from now on read the
// page's own file fetches from (read-only, and nothing else of the disk), and
// whether the origin serves it cross-origin isolated. Before the first view.
void setGameFolder(const std::filesystem::path& webRoot, bool crossOriginIsolated);

// The method tables web processes started from now on receive.
void setRuntimeServices(Json servicesTable);

// This shell instance's secret: random, known only to the app's runtimes.
const std::string& instanceSecret();

}  // namespace cabinet::bridge
