/*
 * Makes folders that only their owner can enter, and closes whole trees that already exist.
 * createPrivateFolder returns the first error that stops it, while makeTreePrivate drops the error
 * of a failed item and goes on.
 */
#include "private_folder.h"

#include <sys/stat.h>

#include <cerrno>

namespace cabinet::app {

namespace fs = std::filesystem;

std::error_code createPrivateFolder(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return {};
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), error);
    if (error) return error;
  }
  // Another process may make the folder between the check above and this call, so EEXIST is let
  // through; the check below then tells a folder from a file of that name.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
  if (!fs::is_directory(folder, error))
    return error ? error : std::make_error_code(std::errc::not_a_directory);
  return {};
}

void makeTreePrivate(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(root, error))) return;
  // Before the walk, because a root its owner cannot read could not be listed.
  fs::permissions(root, fs::perms::owner_all, error);
  // The iterator does not enter linked folders; links themselves are skipped.
  for (fs::recursive_directory_iterator
           it(root, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (fs::is_directory(status)) {
      // Set before the iterator steps into the folder, for the same reason as at the root.
      fs::permissions(it->path(), fs::perms::owner_all, error);
    } else if (fs::is_regular_file(status)) {
      fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, error);
    }
    error.clear();
  }
}

}  // namespace cabinet::app
