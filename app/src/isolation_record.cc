/*
 * Keeps a one-record file that ties a data folder to one game folder and version. Writer and
 * reader build the same bytes with noteOf, so checking is a plain comparison and nothing is
 * parsed. The writer fills a temporary file beside the target and renames it into place, so a
 * reader finds the old note or the new one.
 */
#include "isolation_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/unique_fd.h"

namespace cabinet::app {
namespace {

// The folder and the version, each ended by a NUL: a path may hold any other
// byte, a newline included.
std::string noteOf(const std::filesystem::path& webRoot, std::string_view version) {
  // The NULs keep the fields apart: "/g/a1" with "2" would otherwise equal "/g/a" with "12".
  std::string note = webRoot.string();
  note.push_back('\0');
  note.append(version);
  note.push_back('\0');
  return note;
}

}  // namespace

bool isolationRecorded(const std::filesystem::path& dataDir, const std::filesystem::path& webRoot,
                       std::string_view version) {
  const std::string expected = noteOf(webRoot, version);
  base::UniqueFd file(
      ::open(isolationRecordPath(dataDir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  // A missing file, another file type or a different length all count as not recorded, before
  // anything is read.
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) != expected.size())
    return false;
  std::string note(expected.size(), '\0');
  const base::FdTransfer read = base::readFull(file.get(), note.data(), note.size(), 0);
  return read.ok() && read.bytes == note.size() && note == expected;
}

std::error_code recordIsolation(const std::filesystem::path& dataDir,
                                const std::filesystem::path& webRoot, std::string_view version) {
  const std::filesystem::path target = isolationRecordPath(dataDir);
  std::filesystem::path temporary = target;
  temporary += ".new";
  base::UniqueFd file(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return {errno, std::generic_category()};
  const base::FdTransfer written = base::writeAll(file.get(), noteOf(webRoot, version));
  int failure = written.error;
  // The mode given to open applies only to a file it creates; a leftover temporary keeps its old
  // one.
  if (failure == 0 && ::fchmod(file.get(), 0600) != 0) failure = errno;
  // Flushed before the rename, so the target's name does not come to stand for unwritten data
  // after a crash.
  if (failure == 0 && ::fsync(file.get()) != 0) failure = errno;
  file.reset();
  // rename replaces a link at the target's place, never writes through it.
  if (failure == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return {failure, std::generic_category()};
  }
  return {};
}

}  // namespace cabinet::app
