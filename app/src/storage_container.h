#pragma once

#include <filesystem>
#include <system_error>

namespace cabinet::app {

// Creates the storage container and its folders (Documents, Library,
// Library/Caches and tmp) private to the user, and WebKit/ beside them for the
// web engine's website data, moved there from Library/WebKit/ if an older
// version left it. Existing content is kept; the container and WebKit/ are
// made private again (folders 0700, the website data's files 0600).
[[nodiscard]] std::error_code createStorageContainer(const std::filesystem::path& dataDir);

}  // namespace cabinet::app
