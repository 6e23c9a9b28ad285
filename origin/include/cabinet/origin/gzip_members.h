#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "cabinet/origin/content_open.h"

namespace cabinet::origin {

// Whether the gzip file open on `fd` (`size` bytes) may hold more than one
// member. An engine's own gzip decoding stops at the first member's end, so
// such a file passed on as it is stored would reach the page cut short.
// The file is scanned for a member's magic past its first header (all most
// files cost: one read of their bytes); where the magic shows, the member
// it would start is decoded for a while, which fails within a few bytes at a
// place that only happens to hold the magic. True also for a member stored
// inside the first (a gzip file within a gzip file): decoded whole, such a
// file gives the bytes the client would have got.
bool mayHoldSeveralGzipMembers(int fd, std::uint64_t size);

// mayHoldSeveralGzipMembers, asked once per file (by its identity) for the life of
// the checker. Thread-safe.
class GzipMemberCheck {
 public:
  bool severalMembers(int fd, const FileIdentity& file) const;

 private:
  struct Key {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<std::uint64_t>()(key.inode * 31 + key.device);
    }
  };
  struct Finding {
    FileIdentity file;
    bool several;
  };
  // A game has few compressed files; a folder rewritten without end cannot
  // make the table grow without end either.
  static constexpr std::size_t kMaxFindings = 4096;

  mutable std::mutex mutex_;
  mutable std::unordered_map<Key, Finding, KeyHash> findings_;
};

}  // namespace cabinet::origin
