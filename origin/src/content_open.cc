#include "cabinet/origin/content_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cabinet/origin/content_path.h"

namespace cabinet::origin {
namespace {

// Non-blocking: a FIFO in the root opens at once (and is then refused), not
// when a writer comes.
constexpr std::uint64_t kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

enum class Walk { Opened, Missing, Linked, OutOfDescriptors };

// The thread checker does not see descriptors a raw system call makes: to it,
// a file opened so is still the number's last owner (a socket another thread
// closed), and its close a race. Its builds take the name-by-name way, whose
// open() it sees.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOneLookup = false;
#else
constexpr bool kOneLookup = true;
#endif

bool outOfDescriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// One lookup beneath `at` that stops at the first link.
Walk openBeneath(int at, const char* relative, base::UniqueFd& into) {
  if (!kOneLookup) return Walk::Linked;
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, at, relative, &how, sizeof how);
    if (fd >= 0) {
      into = base::UniqueFd(static_cast<int>(fd));
      return Walk::Opened;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (outOfDescriptors(error)) return Walk::OutOfDescriptors;
    // A link on the way (ELOOP); a rename racing the lookup (EAGAIN); a
    // kernel without openat2 (ENOSYS): the path-by-path rules decide.
    if (error == ELOOP || error == EAGAIN || error == EXDEV || error == ENOSYS) return Walk::Linked;
    return Walk::Missing;
  }
}

// `info` is the file's own, when already known.
OpenedContent regularFile(base::UniqueFd file, std::filesystem::path name,
                          const struct stat* known = nullptr) {
  struct stat info {};
  OpenedContent content;
  if (known != nullptr) {
    info = *known;
  } else if (::fstat(file.get(), &info) != 0) {
    return content;
  }
  if (!S_ISREG(info.st_mode)) return content;
  content.kind = OpenedContent::Kind::File;
  content.file = std::move(file);
  content.size = static_cast<std::uint64_t>(info.st_size);
  content.identity = {.device = static_cast<std::uint64_t>(info.st_dev),
                      .inode = static_cast<std::uint64_t>(info.st_ino),
                      .size = content.size,
                      .modifiedNs = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                      .changedNs = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
  content.name = std::move(name);
  return content;
}

// The rules name by name, then the file opened by its real, link-free name.
OpenedContent openResolved(const ContentRoot& root, std::string_view urlPath) {
  OpenedContent content;
  auto target = resolveContentPath(root.canonical, urlPath);
  if (!target) return content;
  if (target->kind == ContentTarget::Kind::Folder) {
    content.kind = OpenedContent::Kind::Folder;
    content.slashed = std::move(target->slashed);
    return content;
  }
  // The path is free of links now; O_NOFOLLOW refuses one swapped in since.
  base::UniqueFd file(::open(target->file.c_str(), static_cast<int>(kOpenFlags) | O_NOFOLLOW));
  if (!file) {
    if (outOfDescriptors(errno)) content.kind = OpenedContent::Kind::OutOfDescriptors;
    return content;
  }
  return regularFile(std::move(file), target->file.filename());
}

}  // namespace

ContentRoot ContentRoot::open(const std::filesystem::path& webRoot) {
  ContentRoot root;
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(webRoot, error);
  if (error) return root;
  root.descriptor =
      base::UniqueFd(::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (root.descriptor) root.canonical = std::move(canonical);
  return root;
}

OpenedContent openContentPath(const ContentRoot& root, std::string_view urlPath) {
  OpenedContent missing;
  if (!root.descriptor) return missing;
  auto segments = decodeRequestPath(urlPath);
  if (!segments) return missing;
  std::string relative;
  for (const auto& segment : *segments) {
    if (segment.front() == '.') return missing;  // dotfiles and dot-folders
    if (!relative.empty()) relative.push_back('/');
    relative += segment;
  }
  const bool slashed = urlPath.empty() || urlPath.back() == '/';

  base::UniqueFd opened;
  switch (openBeneath(root.descriptor.get(), relative.empty() ? "." : relative.c_str(), opened)) {
    case Walk::Opened:
      break;
    case Walk::Missing:
      return missing;
    case Walk::Linked:
    case Walk::OutOfDescriptors:
      // Out of descriptors the kernel says so before it looks: the rules
      // tell a missing file (404) from one there is no descriptor for (503).
      return openResolved(root, urlPath);
  }
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0) return missing;
  if (S_ISDIR(info.st_mode)) {
    // Rare: the redirect's spelling is the rules' own.
    if (!slashed) return openResolved(root, urlPath);
    base::UniqueFd index;
    switch (openBeneath(opened.get(), "index.html", index)) {
      case Walk::Opened:
        return regularFile(std::move(index), "index.html");
      case Walk::Missing:
        return missing;
      case Walk::Linked:
      case Walk::OutOfDescriptors:
        return openResolved(root, urlPath);
    }
  }
  if (slashed) return missing;  // a file is no folder
  return regularFile(std::move(opened), segments->back(), &info);
}

}  // namespace cabinet::origin
