/*
 * Hands out the bytes of open files piece by piece, each body found again by the id that open()
 * gave it. read() takes one of two paths: stored bytes go from the file straight into the caller's
 * buffer, encoded ones pass through a decoder and a holding string first. Both paths move the same
 * offset and remaining count forward, and a result of 0 or less drops the body along with its
 * file.
 */
#include "open_bodies.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cabinet::extension {
namespace {

using origin::StreamDecoder;

// Stored bytes handed to a decoder at a time: a compressed file is never
// held whole.
constexpr std::size_t kEncodedPiece = 256 << 10;

}  // namespace

bool readExactly(int file, std::uint64_t offset, std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    // preadv: one call where a GLib stream would poll the descriptor first.
    iovec piece{into.data() + done, into.size() - done};
    const ssize_t got = ::preadv(file, &piece, 1, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before the span was full, so it fails just as an error does.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t OpenBodies::open(base::UniqueFd file, std::uint64_t offset, std::uint64_t length,
                               std::unique_ptr<StreamDecoder> decoder) {
  const std::uint64_t id = nextId_++;
  Body& body = bodies_[id];
  body.file = std::move(file);
  body.offset = offset;
  body.remaining = length;
  body.decoder = std::move(decoder);
  return id;
}

std::int64_t OpenBodies::read(std::uint64_t id, std::span<unsigned char> into) {
  const auto found = bodies_.find(id);
  // An empty span is turned away before the body is touched: reading into it would give 0, which
  // the erase below takes for the end.
  if (found == bodies_.end() || into.empty()) return -1;
  Body& body = found->second;
  const std::int64_t got = body.decoder ? readDecoded(body, into) : readStored(body, into);
  if (got <= 0) bodies_.erase(found);
  return got;
}

std::int64_t OpenBodies::readStored(Body& body, std::span<unsigned char> into) {
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(body.remaining, into.size()));
  if (size == 0) return 0;
  if (!readExactly(body.file.get(), body.offset, into.first(size))) return -1;
  body.offset += size;
  body.remaining -= size;
  return static_cast<std::int64_t>(size);
}

std::int64_t OpenBodies::readDecoded(Body& body, std::span<unsigned char> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    // Leftovers go out first. With 100 decoded bytes and room for 60, decodedAt stops at 60 and
    // the next read begins with the other 40.
    if (body.decodedAt < body.decoded.size()) {
      const std::size_t take = std::min(into.size() - filled, body.decoded.size() - body.decodedAt);
      std::memcpy(into.data() + filled, body.decoded.data() + body.decodedAt, take);
      body.decodedAt += take;
      filled += take;
      continue;
    }
    if (body.finished) break;
    body.decodedAt = 0;
    switch (body.decoder->decode(body.decoded, into.size() - filled)) {
      case StreamDecoder::Status::Produced:
        continue;
      case StreamDecoder::Status::Finished:
        // The last decode may have left bytes behind, so the loop goes round once more to hand
        // them out before it breaks.
        body.finished = true;
        continue;
      case StreamDecoder::Status::NeedsInput: {
        // A stream that wants more than the file holds is cut short.
        if (body.remaining == 0) return -1;
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(body.remaining, kEncodedPiece));
        std::string input(size, '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(input.data());
        if (!readExactly(body.file.get(), body.offset, {bytes, size})) return -1;
        body.offset += size;
        body.remaining -= size;
        body.decoder->supply({bytes, size}, body.remaining == 0);
        // decodedAt is 0 again, so old bytes left in here would be handed out a second time.
        body.decoded.clear();
        continue;
      }
      case StreamDecoder::Status::Corrupt:
        return -1;
    }
  }
  return static_cast<std::int64_t>(filled);
}

}  // namespace cabinet::extension
