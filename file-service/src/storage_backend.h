#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "file_errors.h"
#include "locations.h"
#include "path_resolution.h"

namespace cabinet::files {

// Resolves paths against the storage container's folders. Holds no per-call
// state, so calls on any thread may share it.
class StorageBackend {
 public:
  explicit StorageBackend(std::filesystem::path container) : folders_(std::move(container)) {}

  // The folder of a storage location. The not-synced folder is marked excluded
  // from backup whenever it exists; it is never created here.
  std::optional<std::filesystem::path> folder(StorageLocation location) const;

  // `pathText` inside the folder of `searchPath`; with no location, a URL or
  // absolute path naming an item inside one of the container's folders. The
  // container itself, and what it holds beside them (the web view's own data),
  // is out of reach.
  Outcome<ResolvedUrl> resolve(std::string_view pathText, SearchPath searchPath) const;

 private:
  ContainerFolders folders_;
};

}  // namespace cabinet::files
