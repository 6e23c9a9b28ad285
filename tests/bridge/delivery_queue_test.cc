/*
 * Checks the queue that carries items from producing threads to the main thread, sorted by realm,
 * the name of one document in one frame. A realm has to be started before it can push or begin
 * calls. It ends when its frame starts another document, or when a new main realm replaces the
 * whole page; its items, calls and waiting producers go with it. An item's bytes count against a
 * window from the push until release() or until the item is dropped, and a push that may wait
 * blocks while the window is full.
 */
#include "cabinet/bridge/delivery_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include "case_name.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace cabinet::bridge {
namespace {

// Starting a realm under a frame number already in use replaces that frame's document; realms
// under different numbers live side by side.
constexpr std::uint64_t kMainFrame = 1;
constexpr std::uint64_t kSubframe = 2;

// The size is only declared and has nothing to do with the text pushed, so a test can fill the
// window without long strings.
DeliveryQueue::Item item(const std::string& realm, std::size_t bytes = 10) {
  DeliveryQueue::Item out;
  out.realm = realm;
  out.bytes = bytes;
  return out;
}

// Joins realm and text, so one comparison covers the order, the owner and the sequence number.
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
  queue.realmStarted("a", true, kMainFrame);
  queue.realmStarted("b", false, kSubframe);
  // QueuedFirst means that the queue was empty before this push. It concerns the whole queue and
  // not the realm, so the first item of b is merely Queued.
  EXPECT_EQ(queue.push(item("a"), R"({"x":1})", false), DeliveryQueue::Push::QueuedFirst);
  EXPECT_EQ(queue.push(item("b"), R"({"x":2})", false), DeliveryQueue::Push::Queued);
  EXPECT_EQ(queue.push(item("a"), R"({"x":3})", false), DeliveryQueue::Push::Queued);
  EXPECT_EQ(texts(queue.takeAll()),
            (std::vector<std::string>{R"(a {"seq":1,"x":1})", R"(b {"seq":1,"x":2})",
                                      R"(a {"seq":2,"x":3})"}));
  // Taking the items empties the queue but does not restart the numbering: realm a goes on at 3.
  EXPECT_EQ(queue.push(item("a"), "{}", false), DeliveryQueue::Push::QueuedFirst);
  EXPECT_EQ(texts(queue.takeAll()), (std::vector<std::string>{R"(a {"seq":3})"}));
}

TEST(DeliveryQueue, AFinalAnswerEndsTheCall) {
  DeliveryQueue queue(1000);
  queue.realmStarted("a", true, kMainFrame);
  // The queue hands out an id of its own, and 41 is the page's number for the call, which
  // answerTarget gives back.
  const auto id = queue.beginCall("a", 41);
  ASSERT_TRUE(id);
  // Asking for a target that is not final leaves the call open, so the final one below still finds
  // it.
  ASSERT_TRUE(queue.answerTarget(*id, false));
  auto target = queue.answerTarget(*id, true);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->realm, "a");
  EXPECT_EQ(target->pageCallId, 41u);
  // The final lookup removed the call, so neither a further final answer nor a kept-alive one has
  // a target; an unknown id is treated the same way.
  EXPECT_FALSE(queue.answerTarget(*id, true));
  EXPECT_FALSE(queue.answerTarget(*id, false));
  EXPECT_FALSE(queue.answerTarget(*id + 100, true));
}

TEST(DeliveryQueue, ANewMainRealmEndsTheOldPage) {
  DeliveryQueue queue(1000);
  queue.realmStarted("old", true, kMainFrame);
  queue.realmStarted("oldFrame", false, kSubframe);
  const auto oldCall = queue.beginCall("old", 1);
  ASSERT_TRUE(oldCall);
  queue.push(item("old", 100), "{}", false);
  queue.push(item("oldFrame", 100), "{}", false);
  // A new main realm ends the frames of the old page as well, though oldFrame was started under
  // another frame number.
  queue.realmStarted("new", true, kMainFrame);
  EXPECT_EQ(queue.mainRealm(), "new");
  EXPECT_FALSE(queue.answerTarget(*oldCall, true));
  EXPECT_TRUE(queue.takeAll().empty());
  EXPECT_FALSE(queue.isLive("old"));
  EXPECT_FALSE(queue.isLive("oldFrame"));
  EXPECT_EQ(queue.push(item("old"), "{}", false), DeliveryQueue::Push::Dropped);
  // The dropped items' bytes were given back: a full window fits again.
  EXPECT_EQ(queue.push(item("new", 1000), "{}", true), DeliveryQueue::Push::QueuedFirst);
}

// Only realms the extension announced, and only while they live, may call.
struct Caller {
  const char* name;
  const char* what;
  const char* realm;
  bool accepted;
};

class CallerRealms : public ::testing::TestWithParam<Caller> {};

TEST_P(CallerRealms, AreAcceptedOnlyWhileRegistered) {
  // All rows share one history. Starting frameAgain ends frameFirst, starting main ends first and
  // frameAgain, and the empty name ends gone. That leaves main and frame alive, whichever realm
  // the row then tries.
  DeliveryQueue queue(1000);
  queue.realmStarted("first", true, kMainFrame);
  queue.realmStarted("frameFirst", false, kSubframe);
  queue.realmStarted("frameAgain", false, kSubframe);  // the frame's next document
  queue.realmStarted("main", true, kMainFrame);        // a reload
  queue.realmStarted("frame", false, kSubframe);
  queue.realmStarted("gone", false, 3);
  queue.realmStarted("", false, 3);  // that frame's next document has no runtime
  const auto id = queue.beginCall(GetParam().realm, 7);
  EXPECT_EQ(id.has_value(), GetParam().accepted) << GetParam().what;
  if (id) {
    // Accepting the call is not enough; its answer must also find a way back.
    EXPECT_TRUE(queue.answerTarget(*id, true));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerRealms,
    ::testing::Values(
        Caller{"MainFrame", "the main frame", "main", true},
        Caller{"FrameOfThePage", "a frame of the page", "frame", true},
        Caller{"MadeUp", "a realm made up", "made-up", false},
        Caller{"NoRealm", "no realm", "", false},
        Caller{"PageBeforeReload", "the page before the reload", "first", false},
        Caller{"FrameOfThePageBefore", "a frame of the page before", "frameFirst", false},
        Caller{"FramesOlderDocument", "a frame's older document", "frameAgain", false},
        Caller{"FrameThatLeft", "a frame that left the app", "gone", false}),
    CaseName());

TEST(DeliveryQueue, AFramesNewDocumentEndsOnlyItsOldRealm) {
  DeliveryQueue queue(1000);
  queue.realmStarted("main", true, kMainFrame);
  queue.realmStarted("one", false, kSubframe);
  queue.realmStarted("other", false, 3);
  const auto call = queue.beginCall("one", 1);
  queue.push(item("one"), "{}", false);
  queue.push(item("other"), "{}", false);
  // Only the realm in the same frame is replaced: the item and the call of "one" disappear, while
  // the main realm and the frame numbered 3 keep theirs.
  queue.realmStarted("two", false, kSubframe);
  EXPECT_FALSE(queue.isLive("one"));
  EXPECT_TRUE(queue.isLive("two"));
  EXPECT_TRUE(queue.isLive("other"));
  EXPECT_EQ(queue.mainRealm(), "main");
  ASSERT_TRUE(call);
  EXPECT_FALSE(queue.answerTarget(*call, true));
  EXPECT_EQ(texts(queue.takeAll()), (std::vector<std::string>{R"(other {"seq":1})"}));
}

// Guards against memory growing with each reload. Of the 40000 realms started, only the last main
// realm and the last document of its one frame may be kept.
TEST(DeliveryQueue, EndedRealmsAreForgotten) {
  DeliveryQueue queue(1000);
  // A game that reloads, each page with a frame that reloads too.
  for (int page = 0; page < 10000; ++page) {
    const std::string name = std::to_string(page);
    queue.realmStarted("main" + name, true, kMainFrame);
    for (int frame = 0; frame < 3; ++frame)
      queue.realmStarted("frame" + name + "." + std::to_string(frame), false, kSubframe);
    queue.push(item("main" + name), "{}", false);
  }
  EXPECT_EQ(queue.realmsKept(), 2u);
  EXPECT_TRUE(queue.isLive("main9999"));
  EXPECT_TRUE(queue.isLive("frame9999.2"));
  queue.takeAll();
  // An empty name ends the main realm and its frames without registering another, hence 0 and not
  // 1.
  queue.realmStarted("", true, kMainFrame);  // the web process ended
  EXPECT_EQ(queue.realmsKept(), 0u);
}

TEST(DeliveryQueue, DroppedItemsCloseTheirStrings) {
  DeliveryQueue queue(1000);
  queue.realmStarted("a", true, kMainFrame);
  int fd = memfd_create("test", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto withStrings = item("a");
  // The item owns the descriptor from here on, so dropping the item has to close it.
  withStrings.strings = base::UniqueFd(fd);
  queue.push(std::move(withStrings), "{}", false);
  queue.realmStarted("b", true, kMainFrame);
  // The check relies on nothing else opening a descriptor in between, as the number could
  // otherwise be in use again.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
}

// The first item takes 60 of 100 bytes, so a second of 60 would make 120 and has to wait. Room
// comes back with release(60), not with takeAll(), so items taken but not yet acknowledged still
// count.
TEST(DeliveryQueue, AProducerWaitsForRoomAndGoesOnWhenReleased) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true, kMainFrame);
  queue.push(item("a", 60), "{}", true);
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    queue.push(item("a", 60), "{}", true);
    pushed = true;
  });
  // From here the producer is known to be held inside push, so the checks below do not depend on
  // timing.
  untilWaiting(queue, 1);
  EXPECT_FALSE(pushed);
  EXPECT_EQ(queue.takeAll().size(), 1u);  // taking alone makes no room
  EXPECT_FALSE(pushed);
  queue.release(60);  // the extension acknowledged it
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(queue.takeAll().size(), 1u);
}

// An item of 5000 bytes can never fit a window of 100, so it is let through when nothing else is
// counted; otherwise its producer would wait for good.
TEST(DeliveryQueue, AnItemLargerThanTheWindowPassesAlone) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true, kMainFrame);
  EXPECT_EQ(queue.push(item("a", 5000), "{}", true), DeliveryQueue::Push::QueuedFirst);
}

TEST(DeliveryQueue, TheMainThreadNeverWaits) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true, kMainFrame);
  queue.push(item("a", 100), "{}", false);
  // The last argument says whether the push may wait. With false the item goes in at once, even
  // though 200 bytes then stand against a window of 100.
  EXPECT_EQ(queue.push(item("a", 100), "{}", false), DeliveryQueue::Push::Queued);
}

// A waiting producer has to return when room can no longer help it, either because its realm was
// replaced or because the queue was closed. Without that, the join below would hang.
TEST(DeliveryQueue, WaitingProducersAreLetGoWhenTheirPageEnds) {
  for (bool closeQueue : {false, true}) {
    DeliveryQueue queue(100);
    queue.realmStarted("a", true, kMainFrame);
    queue.push(item("a", 100), "{}", true);
    // Starts as another value than the one expected, so Dropped can only come from the push. A
    // plain variable will do, because it is read after the join.
    DeliveryQueue::Push result = DeliveryQueue::Push::Queued;
    std::thread producer([&] { result = queue.push(item("a", 100), "{}", true); });
    untilWaiting(queue, 1);
    if (closeQueue)
      queue.close();
    else
      queue.realmStarted("b", true, kMainFrame);
    producer.join();
    EXPECT_EQ(result, DeliveryQueue::Push::Dropped) << closeQueue;
  }
}

TEST(DeliveryQueue, AClosedQueueTakesNothingMore) {
  DeliveryQueue queue(100);
  queue.realmStarted("a", true, kMainFrame);
  queue.close();
  EXPECT_EQ(queue.push(item("a"), "{}", true), DeliveryQueue::Push::Dropped);
  EXPECT_FALSE(queue.beginCall("a", 1));
  // Starting a realm has no effect once the queue is closed: the main realm stays empty, and the
  // earlier "a" is gone too.
  queue.realmStarted("c", true, kMainFrame);
  EXPECT_EQ(queue.mainRealm(), "");
}

}  // namespace
}  // namespace cabinet::bridge
