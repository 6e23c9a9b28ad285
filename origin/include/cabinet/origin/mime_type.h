#pragma once

#include <filesystem>
#include <string_view>

namespace cabinet::origin {

// The Content-Type to serve a bundled file with, chosen by its extension
// (any case). Text types carry "; charset=utf-8". Unknown extensions answer
// "application/octet-stream".
std::string_view mimeTypeForPath(const std::filesystem::path& path);

// Whether the extension is in the table.
bool isKnownType(const std::filesystem::path& path);

}  // namespace cabinet::origin
