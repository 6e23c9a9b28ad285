#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cabinet/base/unique_fd.h"
#include "file_errors.h"

namespace cabinet::files {

using base::UniqueFd;

// Whether any item is at `path`; a symbolic link counts, even a dangling one.
bool itemExists(const std::string& path);
// Whether `path` is a directory, following symbolic links.
bool isDirectory(const std::string& path);
// Whether the item itself at `path` is a directory (a link to one is not).
bool isDirectoryItself(const std::string& path);

// "/a/b" -> "/a"; "/a" -> "/".
std::string parentPath(const std::string& path);
// "/a/b" -> "b".
std::string lastComponent(const std::string& path);

// The bytes the file claims to hold after the current position, 0 when unknown.
std::uint64_t bytesLeft(int fd);

// Reads until `maxBytes` bytes or the end of the file, appending to `out`;
// `expected` sizes the first allocation. Returns 0 or an errno value.
[[nodiscard]] int readUpTo(int fd, std::uint64_t maxBytes, std::uint64_t expected,
                           std::string& out);

// The file a write to `path` lands in: `path` with its symbolic links
// followed, even a dangling last one. Returns 0 or an errno value.
[[nodiscard]] int followLinks(const std::string& path, std::string& out);

// Creates a hidden, uniquely named file beside `path` (same folder, so a
// rename can replace `path`), mode 0666 less the umask. On success `name`
// holds its path. Returns the open descriptor, or an empty one with errno set.
UniqueFd createFileBeside(const std::string& path, std::string& name);

// "Couldn't <verb> '<path>'".
std::string couldNot(std::string_view verb, std::string_view path, std::string_view rest = {});

}  // namespace cabinet::files
