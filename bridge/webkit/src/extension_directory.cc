/*
 * Selects the build-tree extension directory when the running executable lies under the build
 * tree, otherwise the installed one.
 */
#include "extension_directory.h"

#include <filesystem>
#include <system_error>

namespace cabinet::bridge {

std::string extensionDirectory() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string buildTree = CABINET_BUILD_TREE;
  // The added slash keeps a sibling such as /src/build2 from matching /src/build.
  if (!error && self.string().rfind(buildTree + "/", 0) == 0) return CABINET_EXTENSION_BUILD_DIR;
  return CABINET_EXTENSION_INSTALL_DIR;
}

}  // namespace cabinet::bridge
