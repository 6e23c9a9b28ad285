#include "cabinet/origin/gzip_members.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cabinet/base/fd_io.h"

namespace cabinet::origin {
namespace {

constexpr std::size_t kPiece = 1 << 20;
// The least a member takes: its header, an empty deflate stream and its trailer.
constexpr std::uint64_t kSmallestMember = 20;
constexpr unsigned char kMagic[] = {0x1f, 0x8b, 0x08};

// A member's header as the decoder accepts one: magic, deflate, no reserved flag.
bool memberHeaderAt(const unsigned char* bytes) {
  return std::memcmp(bytes, kMagic, sizeof kMagic) == 0 && (bytes[3] & 0xe0) == 0;
}

std::size_t readAt(int fd, std::string& into, std::size_t want, std::uint64_t offset) {
  into.resize(want);
  const base::FdTransfer got = base::readFull(fd, into.data(), want, static_cast<off_t>(offset));
  into.resize(got.bytes);
  return got.bytes;
}

// Whether a member starts at `offset`: its header and deflate stream decode
// without fault to the member's end (its check included) or through the
// first kProbe bytes. At a place that only happens to hold the magic,
// decoding fails within a few bytes: a match reaching before the start,
// a code or block the format has not.
bool memberStartsAt(int fd, std::uint64_t offset, std::uint64_t size) {
  constexpr std::size_t kProbe = 64 * 1024;
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  std::string input;
  const std::size_t got = readAt(
      fd, input, static_cast<std::size_t>(std::min<std::uint64_t>(kProbe, size - offset)), offset);
  stream.next_in = reinterpret_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(got);
  std::string output(64 * 1024, '\0');
  bool starts = false;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      starts = true;
      break;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) break;
    if (stream.avail_in == 0) {
      // Whole so far: a member, unless the file ended inside it.
      starts = got == kProbe;
      break;
    }
  }
  inflateEnd(&stream);
  return starts;
}

}  // namespace

bool mayHoldSeveralGzipMembers(int fd, std::uint64_t size) {
  std::string piece;
  constexpr std::size_t kOverlap = 3;  // a header split between two pieces
  for (std::uint64_t offset = kSmallestMember; offset + 4 <= size; offset += kPiece) {
    const std::size_t got = readAt(fd, piece, kPiece + kOverlap, offset);
    if (got < 4) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    const unsigned char* end = bytes + got - 3;
    for (const unsigned char* at = bytes; at < end;) {
      const void* hit = ::memmem(at, static_cast<std::size_t>(end - at) + 2, kMagic, sizeof kMagic);
      if (hit == nullptr) break;
      at = static_cast<const unsigned char*>(hit);
      if (memberHeaderAt(at) &&
          memberStartsAt(fd, offset + static_cast<std::uint64_t>(at - bytes), size))
        return true;
      ++at;
    }
  }
  return false;
}

bool GzipMemberCheck::severalMembers(int fd, const FileIdentity& file) const {
  const Key key{file.device, file.inode};
  {
    std::lock_guard lock(mutex_);
    const auto found = findings_.find(key);
    if (found != findings_.end() && found->second.file == file) return found->second.several;
  }
  // Checked outside the lock: a large file must not hold up other requests.
  const bool several = mayHoldSeveralGzipMembers(fd, file.size);
  std::lock_guard lock(mutex_);
  if (findings_.size() >= kMaxFindings) findings_.clear();
  findings_.insert_or_assign(key, Finding{file, several});
  return several;
}

}  // namespace cabinet::origin
