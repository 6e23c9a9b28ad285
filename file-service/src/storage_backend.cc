#include "storage_backend.h"

#include <sys/xattr.h>

#include <string>
#include <vector>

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
  if (!searchPath) {
    auto resolved = resolveWithoutLocation(pathText);
    if (!resolved.ok()) return resolved;
    std::vector<std::string> folders;
    for (const auto& root : folders_.locationRoots()) folders.push_back(root.string());
    if (auto escape = checkContainmentInAny(resolved.value(), folders)) return std::move(*escape);
    return resolved;
  }
  const auto folderPath = folder(*searchPath);
  if (!folderPath) return StorageFailure::folderMissing(pathText);
  return resolveInFolder(pathText, *folderPath);
}

}  // namespace cabinet::files
