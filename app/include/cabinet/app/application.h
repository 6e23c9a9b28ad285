#pragma once

#include <vector>

#include "cabinet/bridge/host_controller.h"

namespace cabinet::app {

// Runs the shell: parses the command line, opens the game's window and runs
// the main loop until the last window closes. Answers the process's exit
// status. `extraServices` are registered beside the shipped ones (test builds).
int runApplication(int argc, char** argv,
                   std::vector<cabinet::bridge::ServiceFactory> extraServices = {});

}  // namespace cabinet::app
