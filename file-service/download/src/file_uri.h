#pragma once

#include <filesystem>
#include <string>

namespace cabinet::files::detail {

// The absolute "file:" URL of a path, percent-encoded (a blank as %20).
std::string fileUri(const std::filesystem::path& path);

}  // namespace cabinet::files::detail
