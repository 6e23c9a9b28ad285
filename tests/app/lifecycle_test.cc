/*
 * Checks which lifecycle events a change of activity state yields, how the notification center
 * hands them to observers, and how the states of several windows combine into one for the
 * application. The last test joins these pieces: a recorder registers for all four events, then
 * window changes go to an application state that posts to the same center. The recorder has to be
 * registered before the first window change, or it would miss those events.
 */
#include <gtest/gtest.h>

#include "application_state.h"
#include "lifecycle.h"
#include "notification_center.h"

namespace cabinet::app {
namespace {

using E = LifecycleEvent;
// Inactive drops the first flag and background drops both, so going from active to background
// passes both steps and yields two events.
constexpr ActivityState kActive{true, true};
constexpr ActivityState kInactive{false, true};
constexpr ActivityState kBackground{false, false};

TEST(Lifecycle, TransitionsInOrder) {
  struct Case {
    ActivityState from, to;
    std::vector<E> events;
  };
  const std::vector<Case> cases = {
      {kActive, kBackground, {E::WillResignActive, E::DidEnterBackground}},
      {kBackground, kActive, {E::WillEnterForeground, E::DidBecomeActive}},
      {kActive, kInactive, {E::WillResignActive}},
      {kInactive, kActive, {E::DidBecomeActive}},
      {kInactive, kBackground, {E::DidEnterBackground}},
      {kBackground, kInactive, {E::WillEnterForeground}},
      {kActive, kActive, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(transitionsBetween(c.from, c.to), c.events);
}

class Recorder {
 public:
  explicit Recorder(NotificationCenter& center) {
    for (E name :
         {E::WillResignActive, E::DidEnterBackground, E::WillEnterForeground, E::DidBecomeActive})
      center.addObserver(lifetime_, name, [this, name] { events.push_back(name); });
  }
  std::vector<E> events;

 private:
  // The observers are tied to this token, so they end with the recorder and no callback runs on a
  // dead `this`. A copy would share the token while the callbacks still pointed at the first
  // recorder.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

TEST(NotificationCenter, CallsObserversOfTheNameInOrder) {
  NotificationCenter center;
  std::vector<int> calls;
  auto owner = std::make_shared<int>(0);
  center.addObserver(owner, E::DidEnterBackground, [&] { calls.push_back(1); });
  center.addObserver(owner, E::DidBecomeActive, [&] { calls.push_back(2); });
  center.addObserver(owner, E::DidEnterBackground, [&] { calls.push_back(3); });
  center.post(E::DidEnterBackground);
  // The second post shows that observers stay registered after a call.
  center.post(E::DidEnterBackground);
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 1, 3}));
}

TEST(NotificationCenter, ObserverOfAGoneOwnerIsNotCalled) {
  NotificationCenter center;
  int calls = 0;
  auto owner = std::make_shared<int>(0);
  center.addObserver(owner, E::WillResignActive, [&] { ++calls; });
  owner.reset();
  center.post(E::WillResignActive);
  EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, ObserverMayAddObserversWhilePosted) {
  NotificationCenter center;
  auto owner = std::make_shared<int>(0);
  int calls = 0;
  // The observer added during a post waits for the next one, so a single post counts 1 and not 2.
  center.addObserver(owner, E::WillResignActive, [&] {
    ++calls;
    center.addObserver(owner, E::WillResignActive, [&] { ++calls; });
  });
  center.post(E::WillResignActive);
  EXPECT_EQ(calls, 1);
}

TEST(ApplicationState, FollowsItsWindowsAsAWhole) {
  NotificationCenter center;
  Recorder recorder(center);
  ApplicationState state(center);
  // The two addresses serve as window identities; the numbers are not used.
  int a = 0, b = 0;

  state.windowChanged(&a, kActive);
  EXPECT_EQ(recorder.events, (std::vector<E>{E::WillEnterForeground, E::DidBecomeActive}));
  recorder.events.clear();

  // A second window taking the focus leaves the application active.
  state.windowChanged(&b, kInactive);
  state.windowChanged(&b, kActive);
  state.windowChanged(&a, kInactive);
  EXPECT_EQ(recorder.events, std::vector<E>{});

  // Background only once every window has left the screen.
  state.windowChanged(&b, kBackground);
  EXPECT_EQ(recorder.events, (std::vector<E>{E::WillResignActive}));
  state.windowChanged(&a, kBackground);
  EXPECT_EQ(recorder.events, (std::vector<E>{E::WillResignActive, E::DidEnterBackground}));
  recorder.events.clear();

  state.windowChanged(&a, kActive);
  // Removing the active window counts as its move to the background.
  state.windowRemoved(&a);
  EXPECT_EQ(recorder.events, (std::vector<E>{E::WillEnterForeground, E::DidBecomeActive,
                                             E::WillResignActive, E::DidEnterBackground}));
}

}  // namespace
}  // namespace cabinet::app
