#pragma once

#include <filesystem>
#include <system_error>

namespace cabinet::app {

// Creates `folder` 0700 when it is not there (its missing parents with the
// usual mode); an existing folder is left as it is.
[[nodiscard]] std::error_code createPrivateFolder(const std::filesystem::path& folder);

// Makes `root` and every folder under it 0700 and every file 0600, leaving
// symbolic links and what they point at alone. Best effort: an item that
// cannot be changed keeps its mode.
void makeTreePrivate(const std::filesystem::path& root);

}  // namespace cabinet::app
