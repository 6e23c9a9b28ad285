#pragma once

#include <string>

#include "cabinet/origin/app_server.h"

namespace cabinet::origin {

// The process's app server: started once, before the first web view, so that
// the page never loads from a port another program holds. Main thread.
// The reason when it cannot start; a second call changes nothing.
Result<> startAppServer(const AppServer::Options& options);

// The app's origin, "http://127.0.0.1:PORT"; empty before startAppServer.
const std::string& appOrigin();
// The game's first page.
std::string appIndexUrl();

}  // namespace cabinet::origin
