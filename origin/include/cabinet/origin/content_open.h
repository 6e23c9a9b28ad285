#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cabinet/base/unique_fd.h"

namespace cabinet::origin {

// The web root, held open: requests are opened beneath its descriptor.
struct ContentRoot {
  std::filesystem::path canonical;  // empty when the root is no folder
  base::UniqueFd descriptor;        // O_PATH, the folder `canonical` names

  static ContentRoot open(const std::filesystem::path& webRoot);
};

// Which file an open descriptor holds, for findings about its bytes kept
// between requests: a file rewritten or replaced since is another one.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a URL path opens inside a root.
struct OpenedContent {
  enum class Kind {
    Missing,           // nothing the rules serve
    File,              // `file`, open for reading, a regular file of `size` bytes
    Folder,            // named without its slash: redirect to `slashed`
    OutOfDescriptors,  // there may be a file, but no descriptor to open it with
  };
  Kind kind = Kind::Missing;
  base::UniqueFd file;
  std::uint64_t size = 0;
  FileIdentity identity;       // File: what `file` is
  std::filesystem::path name;  // File: the name its type is told by
  std::string slashed;         // Folder: percent-encoded, starting with "/"
};

// The rules of resolveContentPath (content_path.h), with the file opened. A
// path without links is opened in one openat2(RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS) beneath the root's descriptor:
// nothing on it can lead out of the root or to a dotfile, so nothing more is
// checked. A path with a link on it (the kernel says so) is resolved by
// resolveContentPath and opened by its real name.
OpenedContent openContentPath(const ContentRoot& root, std::string_view urlPath);

}  // namespace cabinet::origin
