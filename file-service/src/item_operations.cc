#include "item_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "file_io.h"
#include "file_url.h"
#include "item_attributes.h"

namespace cabinet::files {
namespace {

namespace fs = std::filesystem;

bridge::Json noKeys() {
  return bridge::Json::object();
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The names directly inside a directory, hidden ones included, in the order
// the file system gives them.
Outcome<std::vector<std::string>> entryNames(const std::string& path) {
  DirPtr dir(::opendir(path.c_str()));
  if (!dir) return StorageFailure::platform(couldNot("list", path), errno);
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return StorageFailure::platform(couldNot("list", path), errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

std::optional<StorageFailure> removeAll(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return StorageFailure::platform(couldNot("remove", path), error.value());
  return std::nullopt;
}

std::string childPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path != "/") path += '/';
  return path.append(name);
}

// Puts the item at `from` where `to` is, in one step when the kernel can: a
// file or symbolic link at `to` is replaced by rename(2); a directory taking
// the place of a non-directory is exchanged with it, then the old item goes.
int placeItem(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  if (error != ENOTDIR || !isDirectoryItself(from) || !itemExists(to) || isDirectoryItself(to)) {
    return error;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) return errno;
  std::error_code removal;
  fs::remove_all(from, removal);
  return 0;
}

// Copied folders keep their source's mode, which may forbid listing or
// emptying them (an unreadable source folder fails the copy right there).
void makeRemovable(const fs::path& path) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error))) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
    makeRemovable(it->path());
}

// A private folder beside `destination`, so the final rename stays on one
// file system. Removed with everything in it when it goes.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& destination) {
    std::string pattern = childPath(parentPath(destination), ".cabinet-staging-XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = std::move(pattern);
    } else {
      error_ = errno;
    }
  }
  ~StagingFolder() {
    if (path_.empty()) return;
    makeRemovable(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  int error() const noexcept { return error_; }
  std::string item() const { return path_ + "/item"; }

 private:
  std::string path_;
  int error_ = 0;
};

bool isInside(const std::string& path, const std::string& folder) {
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Checks shared by move and copy: the source exists; an existing directory at
// the destination is never replaced.
std::optional<StorageFailure> checkTransfer(const ResolvedUrl& source,
                                            const ResolvedUrl& destination, std::string_view verb) {
  if (!itemExists(source.path)) return StorageFailure::itemMissing(source.path);
  if (source.text != destination.text && isDirectoryItself(destination.path)) {
    return StorageFailure::platform(couldNot(verb, source.path, " to '" + destination.path + "'"),
                                    EEXIST);
  }
  return std::nullopt;
}

// Copies `source` to `destination` through a staging folder, so the
// destination is either the old item or the whole new one.
std::optional<StorageFailure> copyReplacing(const std::string& source,
                                            const std::string& destination) {
  const std::string what = couldNot("copy", source, " to '" + destination + "'");
  if (isDirectoryItself(source) && isInside(canonicalPath(destination), canonicalPath(source))) {
    return StorageFailure::platform(what, EINVAL);  // a folder into itself never ends
  }
  StagingFolder staging(destination);
  if (staging.error()) return StorageFailure::platform(what, staging.error());
  std::error_code error;
  fs::copy(source, staging.item(), fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           error);
  if (error) return StorageFailure::platform(what, error.value());
  if (int placed = placeItem(staging.item(), destination)) {
    return StorageFailure::platform(what, placed);
  }
  return std::nullopt;
}

}  // namespace

Outcome<bridge::Json> deleteItem(const ResolvedUrl& target) {
  if (!itemExists(target.path)) return StorageFailure::itemMissing(target.path);
  if (auto failure = removeAll(target.path)) return std::move(*failure);
  return noKeys();
}

Outcome<bridge::Json> makeDirectory(const ResolvedUrl& target, bool recursive) {
  if (!recursive && !itemExists(parentPath(target.path))) return StorageFailure::parentMissing();
  if (itemExists(target.path)) return StorageFailure::alreadyExists();
  if (recursive) {
    std::error_code error;
    fs::create_directories(target.path, error);
    if (error) {
      return StorageFailure::platform(couldNot("create the folder", target.path), error.value());
    }
  } else if (::mkdir(target.path.c_str(), 0777) != 0) {
    return StorageFailure::platform(couldNot("create the folder", target.path), errno);
  }
  return noKeys();
}

Outcome<bridge::Json> removeDirectory(const ResolvedUrl& target, bool recursive) {
  if (!itemExists(target.path)) return StorageFailure::itemMissing(target.path);
  if (!recursive) {
    auto names = entryNames(target.path);
    if (!names.ok()) return names.error();
    if (!names.value().empty()) return StorageFailure::notEmpty();
  }
  if (auto failure = removeAll(target.path)) return std::move(*failure);
  return noKeys();
}

Outcome<bridge::Json> listDirectory(const ResolvedUrl& target) {
  if (!itemExists(target.path)) return StorageFailure::itemMissing(target.path);
  auto names = entryNames(target.path);
  if (!names.ok()) return names.error();
  bridge::Json files = bridge::Json::array();
  for (const auto& name : names.value()) {
    const std::string path = childPath(target.path, name);
    auto uri = fileUrlOfPath(path);
    if (!uri) return StorageFailure::platform(couldNot("list", target.path), EINVAL);
    if (isDirectory(path)) *uri += "/";
    auto attributes = itemAttributes(path, name, *uri);
    if (!attributes.ok()) return attributes.error();
    files.push_back(std::move(attributes.value()));
  }
  bridge::Json result = bridge::Json::object();
  result["files"] = std::move(files);
  return result;
}

Outcome<bridge::Json> statItem(const ResolvedUrl& target) {
  if (!itemExists(target.path)) return StorageFailure::itemMissing(target.path);
  return itemAttributes(target.path, lastComponent(target.path), target.text);
}

Outcome<bridge::Json> moveItem(const ResolvedUrl& source, const ResolvedUrl& destination) {
  if (auto failure = checkTransfer(source, destination, "move")) return std::move(*failure);
  if (source.text == destination.text) return noKeys();
  const std::string what = couldNot("move", source.path, " to '" + destination.path + "'");
  int error = placeItem(source.path, destination.path);
  if (error == EXDEV) {
    // Another file system: copy, then remove the original.
    if (auto failure = copyReplacing(source.path, destination.path)) return std::move(*failure);
    if (auto failure = removeAll(source.path)) return std::move(*failure);
    error = 0;
  }
  if (error) return StorageFailure::platform(what, error);
  return noKeys();
}

Outcome<bridge::Json> copyItem(const ResolvedUrl& source, const ResolvedUrl& destination) {
  if (auto failure = checkTransfer(source, destination, "copy")) return std::move(*failure);
  if (source.text != destination.text) {
    if (auto failure = copyReplacing(source.path, destination.path)) return std::move(*failure);
  }
  bridge::Json result = bridge::Json::object();
  result["uri"] = destination.text;
  return result;
}

}  // namespace cabinet::files
