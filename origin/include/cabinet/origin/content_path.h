#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabinet::origin {

// Splits a URL path (percent-encoded, as sent) into decoded segments. Empty
// and "." segments are dropped. nullopt for anything that could name a place
// other than a plain descendant: a ".." segment (also when percent-encoded),
// an encoded "/" or "\", a backslash, a NUL byte, or a broken escape.
std::optional<std::vector<std::string>> decodeRequestPath(std::string_view urlPath);

// The regular file a URL path names inside `canonicalRoot` (itself already
// canonical): a directory stands for its index.html, and symbolic links are
// followed only while they stay inside the root. nullopt otherwise.
std::optional<std::filesystem::path> resolveContentPath(const std::filesystem::path& canonicalRoot,
                                                        std::string_view urlPath);

// Whether `path` lies strictly below `root`; both canonical.
bool isInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace cabinet::origin
