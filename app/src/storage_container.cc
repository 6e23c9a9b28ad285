#include "storage_container.h"

#include "cabinet/base/storage_container.h"
#include "private_folder.h"
#include "website_data_move.h"

namespace cabinet::app {

std::error_code createStorageContainer(const std::filesystem::path& dataDir) {
  const base::StorageContainer container(dataDir);
  for (const auto& folder : {dataDir, container.documents(), container.library(),
                             container.caches(), container.temporary(), container.websiteData()}) {
    if (std::error_code error = createPrivateFolder(folder)) return error;
  }
  if (std::error_code error = moveWebsiteDataOutOfLibrary(dataDir)) return error;
  // Containers made by older versions were readable by everyone: the root
  // closes the game's folders, WebKit/ is closed all through.
  std::error_code ignored;
  std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, ignored);
  makeTreePrivate(container.websiteData());
  return {};
}

}  // namespace cabinet::app
