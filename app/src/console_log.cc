#include "console_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cabinet/base/fd_io.h"

namespace cabinet::app {
namespace {

// `fd` when it is a plain file no other name reaches, else closed; `why`
// says what it was.
base::UniqueFd onlyAPlainFile(base::UniqueFd fd, std::string& why) {
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return {};
  if (!S_ISREG(info.st_mode)) {
    why = S_ISFIFO(info.st_mode) ? "a FIFO" : "not a plain file";
    return {};
  }
  if (info.st_nlink != 1) {
    why = "a hard link of another file";
    return {};
  }
  return fd;
}

// Opens `file` to append to, never through a symbolic link, never waiting
// on a FIFO, never into a file that has other names.
base::UniqueFd openPlainFile(const std::filesystem::path& file, std::string& why) {
  base::UniqueFd fd(::open(
      file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd) {
    // ENXIO: a FIFO nobody reads; ELOOP: a symbolic link.
    why = errno == ELOOP    ? "a symbolic link"
          : errno == ENXIO  ? "a FIFO"
          : errno == EISDIR ? "a folder"
                            : std::strerror(errno);
    return {};
  }
  return onlyAPlainFile(std::move(fd), why);
}

std::size_t sizeOf(const base::UniqueFd& fd) {
  struct stat info {};
  return fd && ::fstat(fd.get(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

}  // namespace

ConsoleLog::ConsoleLog(std::filesystem::path file, std::size_t partBytes)
    : file_(std::move(file)), partBytes_(partBytes) {
  std::string why;
  fd_ = openPlainFile(file_, why);
  if (!fd_) {
    // A fresh file beside it: made here, by this name, for this run alone.
    std::string fresh = file_.string() + ".XXXXXX";
    fd_ = base::UniqueFd(::mkostemp(fresh.data(), O_APPEND | O_CLOEXEC));
    notice_ = file_.string() + " is " + why + ", not a file of the log's own; ";
    if (fd_) {
      notice_ += "the console is logged to " + fresh + " instead";
      file_ = fresh;
    } else {
      notice_ += "the console is not logged (" + std::string(std::strerror(errno)) + ")";
      file_.clear();
    }
  }
  size_ = sizeOf(fd_);
}

void ConsoleLog::rotate() {
  std::filesystem::path previous = file_;
  previous += ".1";
  fd_.reset();
  // rename replaces a link at `previous` itself, never what it points to.
  if (std::rename(file_.c_str(), previous.c_str()) != 0) {
    // Kept within its bound all the same.
    std::string why;
    fd_ = openPlainFile(file_, why);
    if (fd_ && ::ftruncate(fd_.get(), 0) != 0) fd_.reset();
  } else {
    std::string why;
    fd_ = openPlainFile(file_, why);
  }
  size_ = sizeOf(fd_);
}

void ConsoleLog::append(std::string_view line) {
  if (file_.empty()) return;
  if (size_ > 0 && size_ + line.size() > partBytes_) rotate();
  if (!fd_) return;
  const base::FdTransfer written = base::writeAll(fd_.get(), line);
  size_ += written.bytes;
}

}  // namespace cabinet::app
