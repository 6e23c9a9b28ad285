/*
 * Checks the handle that ties queued main-loop work to an owner: the work runs on a later turn of
 * the default main context, unless its handle is dropped first. The tests turn that context
 * themselves. A shared counter captured by the work shows how often it ran, and its use_count
 * shows whether the closure has been destroyed.
 */
#include "cabinet/base/source.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace cabinet::glib {
namespace {

using namespace std::chrono_literals;

void drainLoop() {
  // FALSE keeps the call from blocking: the loop ends once nothing is ready, so a timeout that is
  // not yet due stays queued.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Turns the loop until `done` or a second has passed.
template <typename Done>
void turnUntil(Done done) {
  const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

TEST(Source, WorkRunsOnceOnALaterTurnAndIsThenLetGo) {
  struct Case {
    const char* name;
    Source (*make)(std::function<void()>);
  };
  const Case cases[] = {
      {"idle", [](std::function<void()> work) { return Source::idle(std::move(work)); }},
      {"after", [](std::function<void()> work) { return Source::after(1ms, std::move(work)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = std::make_shared<int>(0);
    Source source = c.make([held] { ++*held; });
    EXPECT_EQ(*held, 0);  // never inline
    EXPECT_TRUE(source.pending());
    turnUntil([&] { return !source.pending(); });
    // A source that repeated would run again here and raise the counter to 2.
    drainLoop();
    EXPECT_EQ(*held, 1);
    EXPECT_EQ(held.use_count(), 1);  // the work and what it held are gone
    source.reset();                  // after it ran: nothing to drop
  }
}

TEST(Source, DroppedHandlesNeverRunTheirWork) {
  struct Case {
    const char* name;
    void (*drop)(std::optional<Source>&);
  };
  const Case cases[] = {
      {"destroyed", [](std::optional<Source>& s) { s.reset(); }},
      {"reset", [](std::optional<Source>& s) { s->reset(); }},
      {"replaced", [](std::optional<Source>& s) { *s = Source(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = std::make_shared<int>(0);
    std::optional<Source> idle = Source::idle([held] { ++*held; });
    std::optional<Source> timeout = Source::after(1ms, [held] { ++*held; });
    c.drop(idle);
    c.drop(timeout);
    // Checked before the loop turns: dropping the handle itself must destroy both closures,
    // leaving the test's own reference.
    EXPECT_EQ(held.use_count(), 1);
    // Five milliseconds outlast the 1ms timeout, so one still attached would be due in the drain
    // below.
    g_usleep(5000);
    drainLoop();
    EXPECT_EQ(*held, 0);
  }
}

TEST(Source, AMovedHandleKeepsTheWork) {
  int ran = 0;
  Source first = Source::idle([&] { ++ran; });
  Source second = std::move(first);
  EXPECT_FALSE(first.pending());
  // The moved-from handle must no longer reach the source, or this would cancel the work second
  // holds.
  first.reset();
  EXPECT_TRUE(second.pending());
  drainLoop();
  EXPECT_EQ(ran, 1);
}

TEST(Source, WorkMayDropTheObjectThatHoldsIt) {
  struct Owner {
    Source source;
    int* ran;
  };
  int ran = 0;
  auto* owner = new Owner{Source(), &ran};
  // The work destroys the handle of the source that is running it, so that source must keep the
  // closure alive until the call returns.
  owner->source = Source::idle([owner] {
    ++*owner->ran;
    delete owner;
  });
  drainLoop();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace cabinet::glib
