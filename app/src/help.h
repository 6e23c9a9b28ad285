#pragma once

#include <filesystem>
#include <string>

#include "command_line.h"

namespace cabinet::app {

// What --help and --help-all print: the shell's own help, or, when a packed
// game's launcher runs the shell, the player's, named by the game's manifest.
std::string helpText(const CommandLine& line, const std::filesystem::path& defaultWebRoot);

}  // namespace cabinet::app
