#include "extension_directory.h"

#include <filesystem>
#include <system_error>

namespace cabinet::bridge {

std::string extensionDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto self = fs::read_symlink("/proc/self/exe", error);
  const std::string buildTree = CABINET_BUILD_TREE;
  if (!error && self.string().rfind(buildTree + "/", 0) == 0) return CABINET_EXTENSION_BUILD_DIR;
  // A shell shipped with its game (a package's own folder, an unpacked
  // archive) carries its extension beside it.
  if (!error) {
    const fs::path beside = self.parent_path() / "web-extensions";
    if (fs::is_regular_file(beside / "libcabinet-web-extension.so", error)) return beside.string();
  }
  return CABINET_EXTENSION_INSTALL_DIR;
}

}  // namespace cabinet::bridge
