#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace cabinet::base {

// What a full read or write did: the bytes it moved, and 0 or the errno value
// that stopped it.
struct [[nodiscard]] FdTransfer {
  std::size_t bytes = 0;
  int error = 0;
  bool ok() const noexcept { return error == 0; }
};

// Writes all of `bytes`, again after a signal or a short write.
inline FdTransfer writeAll(int fd, std::string_view bytes) noexcept {
  FdTransfer done;
  while (done.bytes < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done.bytes, bytes.size() - done.bytes);
    if (put < 0) {
      if (errno == EINTR) continue;
      done.error = errno;
      return done;
    }
    done.bytes += static_cast<std::size_t>(put);
  }
  return done;
}

// Reads until `size` bytes are in `into` or the file ends (fewer bytes, no
// error), again after a signal or a short read. From `offset` with pread when
// it is not negative, else from the file's position.
inline FdTransfer readFull(int fd, char* into, std::size_t size, off_t offset = -1) noexcept {
  FdTransfer done;
  while (done.bytes < size) {
    const ssize_t got = offset < 0 ? ::read(fd, into + done.bytes, size - done.bytes)
                                   : ::pread(fd, into + done.bytes, size - done.bytes,
                                             offset + static_cast<off_t>(done.bytes));
    if (got < 0) {
      if (errno == EINTR) continue;
      done.error = errno;
      return done;
    }
    if (got == 0) break;
    done.bytes += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace cabinet::base
