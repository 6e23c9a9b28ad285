/*
 * Creates the storage folders in turn, stopping at the first error.
 */
#include "storage_container.h"

namespace cabinet::app {

std::error_code createStorageContainer(const std::filesystem::path& dataDir) {
  std::error_code error;
  // Missing parents are created too, so Library comes with Library/Caches.
  for (const char* folder : {"Documents", "Library/Caches", "tmp"}) {
    std::filesystem::create_directories(dataDir / folder, error);
    if (error) return error;
  }
  return {};
}

}  // namespace cabinet::app
