#pragma once

#include <filesystem>
#include <system_error>

namespace cabinet::app {

// Creates the storage container's folders (Documents, Library, Library/Caches
// and tmp) and nothing else; existing content is left alone.
std::error_code createStorageContainer(const std::filesystem::path& dataDir);

}  // namespace cabinet::app
