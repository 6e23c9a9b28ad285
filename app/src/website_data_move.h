#pragma once

#include <filesystem>
#include <system_error>

namespace cabinet::app {

// Moves the web engine's website data from Library/WebKit/ of the storage
// container, where older versions kept it within the game's reach, to
// WebKit/Data/, and its HTTP cache (Library/WebKit/Cache/) to WebKit/Cache/.
// Only while WebKit/Data/ is not there yet: once it is, Library/WebKit/ is a
// folder of the game's own and is left alone. WebKit/ must exist.
[[nodiscard]] std::error_code moveWebsiteDataOutOfLibrary(const std::filesystem::path& dataDir);

}  // namespace cabinet::app
