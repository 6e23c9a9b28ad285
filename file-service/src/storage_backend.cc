#include "storage_backend.h"

#include <sys/xattr.h>

namespace cabinet::files {

std::optional<std::filesystem::path> StorageBackend::folder(StorageLocation location) const {
  std::filesystem::path path = folders_.of(location);
  if (location == StorageLocation::LibraryNoCloud) {
    // Fails while the folder does not exist yet, or where the file system
    // keeps no user attributes; the next resolution tries again.
    static constexpr char kValue[] = "false";
    ::setxattr(path.c_str(), "user.xdg.robots.backup", kValue, sizeof kValue - 1, 0);
  }
  return path;
}

Outcome<ResolvedUrl> StorageBackend::resolve(std::string_view pathText,
                                             SearchPath searchPath) const {
  if (!searchPath) return resolveWithoutLocation(pathText);
  const auto folderPath = folder(*searchPath);
  if (!folderPath) return StorageFailure::folderMissing(pathText);
  return resolveInFolder(pathText, *folderPath);
}

}  // namespace cabinet::files
