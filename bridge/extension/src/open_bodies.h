#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "cabinet/base/unique_fd.h"
#include "cabinet/origin/content_encoding.h"

namespace cabinet::extension {

// The bodies of routed answers the page has not read to their end yet: each
// an open file, read (and decoded) a piece at a time as the page asks, so a
// body is never held whole in the web process unless the page wants it so.
// Bounded: past `limit` open bodies no more are opened, and those requests
// go to the origin. Main thread of the web process.
class OpenBodies {
 public:
  explicit OpenBodies(std::size_t limit) : limit_(limit) {}

  bool full() const { return bodies_.size() >= limit_; }

  // Takes the file from `offset` for `length` bytes as stored; `decoder`
  // (null for none) turns them into the body. Answers its id (never 0).
  std::uint64_t open(base::UniqueFd file, std::uint64_t offset, std::uint64_t length,
                     std::unique_ptr<origin::StreamDecoder> decoder);

  // Fills the front of `into` with the body's next bytes: their count, 0 at
  // its end, -1 when it cannot be read (cut short, corrupt, unknown id). The
  // body is closed once it answers 0 or -1.
  std::int64_t read(std::uint64_t id, std::span<unsigned char> into);

  void close(std::uint64_t id) { bodies_.erase(id); }

 private:
  struct Body {
    base::UniqueFd file;
    std::uint64_t offset = 0;     // of the next stored byte
    std::uint64_t remaining = 0;  // stored bytes not read yet
    std::unique_ptr<origin::StreamDecoder> decoder;
    std::string decoded;  // decoded bytes not handed out yet
    std::size_t decodedAt = 0;
    bool finished = false;  // the decoder reached the stream's end
  };

  std::int64_t readStored(Body& body, std::span<unsigned char> into);
  std::int64_t readDecoded(Body& body, std::span<unsigned char> into);

  std::size_t limit_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, Body> bodies_;
};

// Reads `into.size()` bytes of `file` from `offset`: false when the file has
// fewer now (it shrank since it was opened) or cannot be read. Read, not
// mapped, so that a file cut short under the page is an error and never a
// fault in the web process.
bool readExactly(int file, std::uint64_t offset, std::span<unsigned char> into);

}  // namespace cabinet::extension
