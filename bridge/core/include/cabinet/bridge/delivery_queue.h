#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cabinet/base/unique_fd.h"

namespace cabinet::bridge {

// The bookkeeping of one page's way back: its calls and realms, each realm's
// sequence numbers, and the byte window that holds fast producers back.
// Answers and events are pushed from any thread and taken in batches on the
// main thread. A realm ends when a new main-frame realm starts (reload,
// navigation) or the page closes; what belongs to an ended realm is dropped.
class DeliveryQueue {
 public:
  struct Item {
    std::string realm;
    std::string text;                    // the item's JSON text, "seq" included
    std::vector<std::uint64_t> lengths;  // the long strings in `strings`, in order
    base::UniqueFd strings;
    std::uint64_t callId = 0;  // the host's id; 0 for events
    bool final = false;
    std::size_t bytes = 0;  // counted against the window until released
  };
  struct CallTarget {
    std::string realm;
    std::uint64_t pageCallId = 0;
  };

  // `windowBytes`: how much may be queued or unacknowledged before producers wait.
  explicit DeliveryQueue(std::size_t windowBytes) : windowBytes_(windowBytes) {}

  // Records a call of `realm` and returns its host id; nothing when the realm
  // is not live (never registered by the extension, or ended): such a call is
  // refused, not run.
  std::optional<std::uint64_t> beginCall(const std::string& realm, std::uint64_t pageCallId);
  // Where an answer to `callId` goes; nothing when the call has had its final
  // answer or its page has gone. A final answer ends the call.
  std::optional<CallTarget> answerTarget(std::uint64_t callId, bool final);

  // The extension installed the runtime in frame `frameId`, with a new realm.
  // A main frame's realm ends every other realm; any frame's new realm ends
  // the realm its old document had. Empty: the main frame has no realm. An
  // ended realm is forgotten: the queue keeps the live realms only.
  void realmStarted(const std::string& realm, bool mainFrame, std::uint64_t frameId);
  std::string mainRealm() const;
  bool isLive(const std::string& realm) const;
  // The page is closing: everything is dropped, waiting producers are let go,
  // and later pushes are dropped.
  void close();

  enum class Push { Dropped, Queued, QueuedFirst };
  // Numbers `item` with its realm's next sequence number (its text becomes
  // `skeleton` with "seq" added) and queues it. With `mayWait`, first waits
  // while the window is full; an item larger than the window passes once
  // nothing else is in flight. QueuedFirst: the first item since the last
  // `takeAll`, the caller schedules one.
  Push push(Item item, std::string_view skeleton, bool mayWait);

  // The queued items, in order. Their bytes stay counted until `release`.
  std::deque<Item> takeAll();
  void release(std::size_t bytes);

  // For tests: producers waiting for room right now.
  std::size_t waitingProducers() const;
  // For tests: the realms the queue keeps anything of.
  std::size_t realmsKept() const;

 private:
  struct Realm {
    std::uint64_t nextSeq = 1;
    std::uint64_t frameId = 0;
  };
  // Ends the realms `ends` picks: their calls and queued items are dropped.
  template <typename Pick>
  void endRealmsLocked(Pick ends);

  const std::size_t windowBytes_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  bool closed_ = false;
  bool takePending_ = false;
  std::size_t inFlight_ = 0;
  std::size_t waiting_ = 0;
  std::uint64_t nextCallId_ = 1;
  std::string mainRealm_;
  std::unordered_map<std::string, Realm> realms_;  // live realms
  std::unordered_map<std::uint64_t, CallTarget> calls_;
  std::deque<Item> queue_;
};

}  // namespace cabinet::bridge
