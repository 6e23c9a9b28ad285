#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabinet::origin {

// Splits a URL path (percent-encoded, as sent) into decoded segments, decoding
// each escape exactly once. Empty and "." segments are dropped. nullopt for
// anything that could name a place other than a plain descendant: a ".."
// segment (also when percent-encoded), an encoded "/" or "\", a backslash, a
// NUL byte, or a broken escape.
std::optional<std::vector<std::string>> decodeRequestPath(std::string_view urlPath);

// What a URL path names inside the web root.
struct ContentTarget {
  enum class Kind {
    File,    // `file`, a regular file
    Folder,  // a folder named without its slash: `slashed` is the path to redirect to
  };
  Kind kind = Kind::File;
  std::filesystem::path file;
  std::string slashed;  // percent-encoded, starting with "/"
};

// What a URL path names inside `canonicalRoot` (itself already canonical). A
// folder stands for its index.html only under its slash ("/level/"); named
// without it ("/level") it is a Folder, so that the page's relative URLs
// resolve inside it. A file named with a slash after it is nothing. Names
// starting with a dot (".env", ".git/") are never served, as the packer leaves
// them out. Symbolic links are followed only while they stay inside the root.
// nullopt otherwise.
std::optional<ContentTarget> resolveContentPath(const std::filesystem::path& canonicalRoot,
                                                std::string_view urlPath);

// Whether `path` lies strictly below `root`; both canonical.
bool isInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace cabinet::origin
