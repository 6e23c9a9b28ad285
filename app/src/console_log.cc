/*
 * Keeps an append-only log bounded in size: the constructor opens the file, and append moves a
 * full one aside and opens a fresh one before it writes.
 */
#include "console_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "cabinet/base/fd_io.h"

namespace cabinet::app {

ConsoleLog::ConsoleLog(std::filesystem::path file, std::size_t partBytes)
    : file_(std::move(file)), partBytes_(partBytes) {
  open();
}

void ConsoleLog::open() {
  // Never through a link planted at the log's place.
  fd_ = base::UniqueFd(
      ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat info {};
  size_ = fd_ && ::fstat(fd_.get(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

void ConsoleLog::append(std::string_view line) {
  // An empty file takes a line of any length; otherwise a line longer than partBytes_ would push
  // an empty file over the previous part.
  if (size_ > 0 && size_ + line.size() > partBytes_) {
    std::filesystem::path previous = file_;
    previous += ".1";
    fd_.reset();
    std::rename(file_.c_str(), previous.c_str());
    open();
  }
  if (!fd_) return;
  const base::FdTransfer written = base::writeAll(fd_.get(), line);
  size_ += written.bytes;
}

}  // namespace cabinet::app
