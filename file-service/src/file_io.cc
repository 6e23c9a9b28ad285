/*
 * Holds the file-system steps that the content operations build on: looking at paths, reading a
 * descriptor into a string, following links and making a temporary file. Reading and link
 * following return an errno value, with 0 for success, while createFileBeside leaves its reason in
 * errno. The yes-or-no questions about paths answer false on any failure.
 */
#include "file_io.h"

#include "cabinet/base/fd_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace cabinet::files {

// lstat does not follow a final link, so a broken link exists; a path that cannot be examined for
// lack of permission counts as missing.
bool itemExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Unlike isDirectory, a link to a folder gives false here.
bool isDirectoryItself(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentPath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hint for sizing buffers, not a limit: 0 can also mean unknown, as for a pipe or a failed
// fstat.
std::uint64_t bytesLeft(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0 || st.st_size <= position) return 0;
  return static_cast<std::uint64_t>(st.st_size - position);
}

// Appends to out; bytes read before an error stay there. For a 10-byte file with expected 10 and a
// higher maxBytes, the buffer gets 11, so the first pass leaves a free byte, which marks the end
// of the file.
int readUpTo(int fd, std::uint64_t maxBytes, std::uint64_t expected, std::string& out) {
  constexpr std::uint64_t kFirstGuess = 64 * 1024;
  const std::size_t start = out.size();
  // One byte more than expected sees the end without growing again.
  std::uint64_t room = std::min(maxBytes, (expected > 0 ? expected : kFirstGuess) + 1);
  std::size_t have = start;
  out.resize(start + room);
  while (have - start < maxBytes) {
    if (have == out.size()) {
      // Double what is held, so files of unknown size are not copied over and over.
      room = std::min<std::uint64_t>(maxBytes - (have - start),
                                     std::max<std::uint64_t>(have - start, kFirstGuess));
      out.resize(have + room);
    }
    const base::FdTransfer got = base::readFull(fd, out.data() + have, out.size() - have);
    have += got.bytes;
    if (!got.ok()) {
      out.resize(have);
      return got.error;
    }
    if (have < out.size()) break;  // the end of the file
  }
  out.resize(have);
  return 0;
}

int followLinks(const std::string& path, std::string& out) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  out = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    // A path that does not exist is a success too: out then names the file still to be created,
    // and other problems are left to the caller's open.
    if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t size = ::readlink(out.c_str(), link, sizeof link);
    if (size < 0) return errno;
    // readlink cuts long targets silently, so a full buffer may hold a shortened path.
    if (static_cast<std::size_t>(size) == sizeof link) return ENAMETOOLONG;
    std::string next(link, static_cast<std::size_t>(size));
    if (next.empty()) return ENOENT;
    // A relative target counts from the link's own folder: "b" in the link /a/l gives /a/b.
    if (next.front() != '/') {
      const std::string parent = parentPath(out);
      next = (parent == "/" ? "" : parent) + "/" + next;
    }
    out = std::move(next);
  }
  return ELOOP;
}

UniqueFd createFileBeside(const std::string& path, std::string& name) {
  // Short enough that the hidden name stays within a file name's limit.
  constexpr std::size_t kKeptNameLength = 200;
  constexpr int kAttempts = 64;
  const std::string parent = parentPath(path);
  const std::string prefix =
      (parent == "/" ? "" : parent) + "/." + lastComponent(path).substr(0, kKeptNameLength) + ".";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned long long tag = 0;
    if (::getrandom(&tag, sizeof tag, 0) != static_cast<ssize_t>(sizeof tag)) {
      tag ^= static_cast<unsigned long long>(::getpid()) << 32 ^ static_cast<unsigned>(attempt);
    }
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", tag);
    name = prefix + suffix + ".tmp";
    // O_EXCL makes open fail on a name already taken instead of using that file; the loop then
    // tries another.
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

std::string couldNot(std::string_view verb, std::string_view path, std::string_view rest) {
  std::string text = "Couldn't ";
  text += verb;
  text += " '";
  text += path;
  text += "'";
  text += rest;
  return text;
}

}  // namespace cabinet::files
