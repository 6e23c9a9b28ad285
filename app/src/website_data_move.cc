#include "website_data_move.h"

#include <sys/stat.h>

#include <cerrno>

#include "cabinet/base/storage_container.h"

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

enum class Item { Missing, Folder, Other };

// What is at `path`, links not followed.
Item itemAt(const fs::path& path, std::error_code& error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? Item::Folder : Item::Other;
  if (errno != ENOENT) error.assign(errno, std::system_category());
  return Item::Missing;
}

}  // namespace

std::error_code moveWebsiteDataOutOfLibrary(const fs::path& dataDir) {
  const base::StorageContainer container(dataDir);
  const fs::path old = container.library() / "WebKit";
  const fs::path oldCache = old / "Cache";
  std::error_code error;
  if (itemAt(old, error) != Item::Folder || itemAt(container.webData(), error) != Item::Missing)
    return error;
  // The cache first: should the move stop half-way, the next start still
  // finds the data to move.
  if (itemAt(oldCache, error) == Item::Folder &&
      itemAt(container.webCache(), error) == Item::Missing && !error) {
    fs::rename(oldCache, container.webCache(), error);
  }
  if (!error) fs::rename(old, container.webData(), error);
  return error;
}

}  // namespace cabinet::app
