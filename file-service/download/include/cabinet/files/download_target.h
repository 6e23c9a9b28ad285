#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cabinet/files/downloader.h"

namespace cabinet::files {

// The download's own folder rule: "CACHE" and "LIBRARY" (exact case) pick
// those folders, every other value the documents folder.
const std::filesystem::path& downloadFolder(const std::string& directory,
                                            const DownloadContext& context);

// The file a download writes: `path` below `folder`, or nothing when `path` is
// empty, holds a NUL, names a folder (the chosen one itself, or ends in "/"),
// or leads outside `folder` once ".." and the symbolic links of existing
// folders are resolved.
std::optional<std::filesystem::path> containedDownloadTarget(const std::filesystem::path& folder,
                                                             const std::string& path);

}  // namespace cabinet::files
