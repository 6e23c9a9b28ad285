#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cabinet::app {

// Gives every window of the shell the game's icon: the installed icon named
// after the app id when the desktop has one (so the window matches its
// desktop entry), else the manifest's icon file from the game folder.
void useWindowIcon(const std::string& appId, const std::optional<std::filesystem::path>& icon);

}  // namespace cabinet::app
