/*
 * Routes calls and deliveries between services and page realms, under one mutex. beginCall()
 * trades a page's call id for a process-side id, and answerTarget() turns it back when an answer
 * is due. push() numbers an item within its realm and queues it, takeAll() empties the queue in
 * one go, and release() gives back the bytes once they are delivered. When a realm ends, its calls
 * and queued items go with it, and waiting producers are woken.
 */
#include "cabinet/bridge/delivery_queue.h"

#include <algorithm>
#include <utility>

#include "cabinet/bridge/delivery_encoding.h"

namespace cabinet::bridge {

std::optional<std::uint64_t> DeliveryQueue::beginCall(const std::string& realm,
                                                      std::uint64_t pageCallId) {
  std::lock_guard lock(mutex_);
  if (closed_ || !realms_.contains(realm)) return std::nullopt;
  // Ids of different realms can collide on the page's side, so calls are keyed by a counter of the
  // queue's own.
  const std::uint64_t id = nextCallId_++;
  calls_[id] = CallTarget{realm, pageCallId};
  return id;
}

std::optional<DeliveryQueue::CallTarget> DeliveryQueue::answerTarget(std::uint64_t callId,
                                                                     bool final) {
  std::lock_guard lock(mutex_);
  auto record = calls_.find(callId);
  if (record == calls_.end()) return std::nullopt;
  CallTarget target = record->second;
  // Only the final answer forgets the call; after it the same id finds nothing.
  if (final) calls_.erase(record);
  return target;
}

template <typename Pick>
void DeliveryQueue::endRealmsLocked(Pick ends) {
  // Realms go first, because the calls and items to drop are those whose realm is no longer in the
  // map.
  std::erase_if(realms_, [&](const auto& entry) { return ends(entry.first, entry.second); });
  if (!realms_.contains(mainRealm_)) mainRealm_.clear();
  std::erase_if(calls_, [&](const auto& entry) { return !realms_.contains(entry.second.realm); });
  std::size_t dropped = 0;
  std::erase_if(queue_, [&](const Item& item) {
    if (realms_.contains(item.realm)) return false;
    dropped += item.bytes;
    return true;
  });
  // Only items still queued are subtracted here; those already taken stay counted until release().
  inFlight_ -= std::min(dropped, inFlight_);
}

void DeliveryQueue::realmStarted(const std::string& realm, bool mainFrame, std::uint64_t frameId) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (mainFrame) {
      endRealmsLocked([](const std::string&, const Realm&) { return true; });
    } else {
      // The frame's old document, if it had the runtime, has gone.
      endRealmsLocked([&](const std::string& name, const Realm& known) {
        return known.frameId == frameId && name != realm;
      });
    }
    // A subframe realm announced again keeps its entry, so its sequence goes on instead of
    // starting over.
    if (!realm.empty()) realms_.try_emplace(realm, Realm{1, frameId});
    if (mainFrame) mainRealm_ = realm;
  }
  room_.notify_all();
}

std::string DeliveryQueue::mainRealm() const {
  std::lock_guard lock(mutex_);
  return mainRealm_;
}

bool DeliveryQueue::isLive(const std::string& realm) const {
  std::lock_guard lock(mutex_);
  return realms_.contains(realm);
}

std::size_t DeliveryQueue::realmsKept() const {
  std::lock_guard lock(mutex_);
  return realms_.size();
}

void DeliveryQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    endRealmsLocked([](const std::string&, const Realm&) { return true; });
  }
  room_.notify_all();
}

DeliveryQueue::Push DeliveryQueue::push(Item item, std::string_view skeleton, bool mayWait) {
  std::unique_lock lock(mutex_);
  if (mayWait) {
    ++waiting_;
    // Waits for room in the window: with a window of 100 and 80 in flight, an item of 30 waits
    // until 70 or less remain. An item larger than the window goes through once nothing is in
    // flight, or it would wait forever.
    room_.wait(lock, [&] {
      return closed_ || !realms_.contains(item.realm) || inFlight_ == 0 ||
             inFlight_ + item.bytes <= windowBytes_;
    });
    --waiting_;
  }
  // Looked up only after the wait, which lets go of the mutex: the realm may have ended meanwhile.
  auto live = realms_.find(item.realm);
  if (closed_ || live == realms_.end()) return Push::Dropped;
  // Numbered and queued under the same lock, so a realm's items stand in the queue in sequence
  // order.
  item.text = withSequence(skeleton, live->second.nextSeq++);
  inFlight_ += item.bytes;
  queue_.push_back(std::move(item));
  // QueuedFirst tells the caller that no take was pending; later pushes get Queued until takeAll()
  // clears the flag.
  return std::exchange(takePending_, true) ? Push::Queued : Push::QueuedFirst;
}

std::deque<DeliveryQueue::Item> DeliveryQueue::takeAll() {
  std::lock_guard lock(mutex_);
  takePending_ = false;
  // Taken bytes still count as in flight until release().
  return std::exchange(queue_, {});
}

void DeliveryQueue::release(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    inFlight_ -= std::min(bytes, inFlight_);
  }
  room_.notify_all();
}

std::size_t DeliveryQueue::waitingProducers() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace cabinet::bridge
