#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cabinet/base/storage_container.h"
#include "cabinet/bridge/call.h"

namespace cabinet::files {

enum class StorageLocation { Documents, Caches, Library, LibraryNoCloud, Temporary };

// The result of reading a directory-name option: a storage location, or none
// ("path" is then a URL or an absolute path).
using SearchPath = std::optional<StorageLocation>;

// The location a directory name selects ("DOCUMENTS", "CACHE", ...), compared
// exactly; nothing for any other text.
std::optional<StorageLocation> locationOfDirectoryName(std::string_view name);

// "directory": absent or empty gives no location, a directory name its
// location, any other text the documents location.
SearchPath readSearchPath(const bridge::Call& call);

// "toDirectory": the location of a directory name, else `sourceSearchPath`.
SearchPath readDestinationSearchPath(const bridge::Call& call, SearchPath sourceSearchPath);

// The folders of a storage container, by location.
class ContainerFolders : public base::StorageContainer {
 public:
  using StorageContainer::StorageContainer;
  std::filesystem::path of(StorageLocation location) const;
  // The folders that between them hold every location (Caches and NoCloud lie
  // in Library); the rest of the container is the shell's own.
  std::array<std::filesystem::path, 3> locationRoots() const {
    return {documents(), library(), temporary()};
  }
};

}  // namespace cabinet::files
