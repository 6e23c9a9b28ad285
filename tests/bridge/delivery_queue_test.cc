#include "cabinet/bridge/delivery_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace cabinet::bridge {
namespace {

DeliveryQueue::Item item(const std::string& realm, std::size_t bytes = 10) {
  DeliveryQueue::Item out;
  out.realm = realm;
  out.bytes = bytes;
  return out;
}

std::vector<std::string> texts(const std::deque<DeliveryQueue::Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.realm + " " + i.text);
  return out;
}

// Waits (without a clock) until `count` producers are held back.
void untilWaiting(const DeliveryQueue& queue, std::size_t count) {
  while (queue.waitingProducers() != count) std::this_thread::yield();
}

TEST(DeliveryQueue, NumbersEachRealmInPushOrder) {
  DeliveryQueue queue(1000);
  queue.realmStarted("a", true);
  queue.realmStarted("b", false);
  EXPECT_EQ(queue.push(item("a"), R"({"x":1})", false), DeliveryQueue::Push::QueuedFirst);
  EXPECT_EQ(queue.push(item("b"), R"({"x":2})", false), DeliveryQueue::Push::Queued);
  EXPECT_EQ(queue.push(item("a"), R"({"x":3})", false), DeliveryQueue::Push::Queued);
  EXPECT_EQ(texts(queue.takeAll()),
            (std::vector<std::string>{R"(a {"seq":1,"x":1})", R"(b {"seq":1,"x":2})",
                                      R"(a {"seq":2,"x":3})"}));
  EXPECT_EQ(queue.push(item("a"), "{}", false), DeliveryQueue::Push::QueuedFirst);
  EXPECT_EQ(texts(queue.takeAll()), (std::vector<std::string>{R"(a {"seq":3})"}));
}

TEST(DeliveryQueue, AFinalAnswerEndsTheCall) {
  DeliveryQueue queue(1000);
  const auto id = queue.beginCall("a", 41);
  ASSERT_TRUE(queue.answerTarget(id, false));
  auto target = queue.answerTarget(id, true);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->realm, "a");
  EXPECT_EQ(target->pageCallId, 41u);
  EXPECT_FALSE(queue.answerTarget(id, true));
  EXPECT_FALSE(queue.answerTarget(id, false));
  EXPECT_FALSE(queue.answerTarget(id + 100, true));
}

TEST(DeliveryQueue, ANewMainRealmEndsTheOldPage) {
  DeliveryQueue queue(1000);
  queue.realmStarted("old", true);
  queue.realmStarted("oldFrame", false);
  const auto oldCall = queue.beginCall("old", 1);
  queue.push(item("old", 100), "{}", false);
  queue.push(item("oldFrame", 100), "{}", false);
  // The new page's first call overtook the news of its realm.
  const auto newCall = queue.beginCall("new", 1);
  queue.realmStarted("new", true);
  EXPECT_EQ(queue.mainRealm(), "new");
  EXPECT_FALSE(queue.answerTarget(oldCall, true));
  EXPECT_TRUE(queue.answerTarget(newCall, true));
  EXPECT_TRUE(queue.takeAll().empty());
  EXPECT_FALSE(queue.isLive("old"));
  EXPECT_FALSE(queue.isLive("oldFrame"));
  EXPECT_EQ(queue.push(item("old"), "{}", false), DeliveryQueue::Push::Dropped);
  // An ended realm never comes back, not even through a late call.
  queue.beginCall("old", 2);
  EXPECT_FALSE(queue.isLive("old"));
  // The dropped items' bytes were given back: a full window fits again.
  EXPECT_EQ(queue.push(item("new", 1000), "{}", true), DeliveryQueue::Push::QueuedFirst);
}

TEST(DeliveryQueue, DroppedItemsCloseTheirStrings) {
  DeliveryQueue queue(1000);
  queue.realmStarted("a", true);
  int fd = memfd_create("test", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto withStrings = item("a");
  withStrings.strings = FileDescriptor(fd);
  queue.push(std::move(withStrings), "{}", false);
  queue.realmStarted("b", true);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
}

TEST(DeliveryQueue, AProducerWaitsForRoomAndGoesOnWhenReleased) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true);
  queue.push(item("a", 60), "{}", true);
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    queue.push(item("a", 60), "{}", true);
    pushed = true;
  });
  untilWaiting(queue, 1);
  EXPECT_FALSE(pushed);
  EXPECT_EQ(queue.takeAll().size(), 1u);  // taking alone makes no room
  EXPECT_FALSE(pushed);
  queue.release(60);  // the extension acknowledged it
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(queue.takeAll().size(), 1u);
}

TEST(DeliveryQueue, AnItemLargerThanTheWindowPassesAlone) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true);
  EXPECT_EQ(queue.push(item("a", 5000), "{}", true), DeliveryQueue::Push::QueuedFirst);
}

TEST(DeliveryQueue, TheMainThreadNeverWaits) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true);
  queue.push(item("a", 100), "{}", false);
  EXPECT_EQ(queue.push(item("a", 100), "{}", false), DeliveryQueue::Push::Queued);
}

TEST(DeliveryQueue, WaitingProducersAreLetGoWhenTheirPageEnds) {
  for (bool closeQueue : {false, true}) {
    DeliveryQueue queue(100);
    queue.realmStarted("a", true);
    queue.push(item("a", 100), "{}", true);
    DeliveryQueue::Push result = DeliveryQueue::Push::Queued;
    std::thread producer([&] { result = queue.push(item("a", 100), "{}", true); });
    untilWaiting(queue, 1);
    if (closeQueue)
      queue.close();
    else
      queue.realmStarted("b", true);
    producer.join();
    EXPECT_EQ(result, DeliveryQueue::Push::Dropped) << closeQueue;
  }
}

TEST(DeliveryQueue, AClosedQueueTakesNothingMore) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true);
  queue.close();
  EXPECT_EQ(queue.push(item("a"), "{}", true), DeliveryQueue::Push::Dropped);
  const auto id = queue.beginCall("a", 1);
  EXPECT_FALSE(queue.answerTarget(id, true));
  queue.realmStarted("c", true);
  EXPECT_EQ(queue.mainRealm(), "");
}

}  // namespace
}  // namespace cabinet::bridge
