/*
 * Drives LeaveGate through presses, launches and refusals. Every call is handed its time as an
 * offset from t0, so minutes pass without waiting and the edges of each time limit can be hit
 * exactly. Each test builds its own gate, since presses, launches and logged refusals are
 * remembered between calls.
 */
#include "cabinet/webview/leave_gate.h"

#include <gtest/gtest.h>

namespace cabinet::webview {
namespace {

using Verdict = LeaveGate::Verdict;
using std::chrono::milliseconds;
using std::chrono::seconds;

const LeaveGate::Clock::time_point t0{seconds(1000)};

TEST(LeaveGate, NothingOpensWithoutThePlayer) {
  LeaveGate gate;
  EXPECT_EQ(gate.tryLeave(t0), Verdict::NoActivation);
}

TEST(LeaveGate, OnePressOpensOnce) {
  LeaveGate gate;
  gate.playerPressed(t0);
  EXPECT_EQ(gate.tryLeave(t0 + milliseconds(10)), Verdict::Open);
  // The page's 50 link clicks and 20 window.open() in that handler: nothing more.
  for (int i = 0; i < 70; ++i)
    EXPECT_EQ(gate.tryLeave(t0 + milliseconds(20)), Verdict::NoActivation);
}

TEST(LeaveGate, APressExpires) {
  LeaveGate gate;
  gate.playerPressed(t0);
  // One millisecond past the five seconds is too late; the second half shows that exactly five
  // seconds still counts.
  EXPECT_EQ(gate.tryLeave(t0 + LeaveGate::kActivationLife + milliseconds(1)),
            Verdict::NoActivation);
  gate.playerPressed(t0 + seconds(10));
  EXPECT_EQ(gate.tryLeave(t0 + seconds(10) + LeaveGate::kActivationLife), Verdict::Open);
}

// Launches at 0, 1 and 2 s fill the limit of three, so the fresh press at 3 s is refused. At 60 s
// the launch at 0 s no longer counts, which leaves two and room for one.
TEST(LeaveGate, BoundsLaunchesPerMinuteHoweverOftenThePlayerPresses) {
  LeaveGate gate;
  auto now = t0;
  for (std::size_t i = 0; i < LeaveGate::kLaunchesPerMinute; ++i) {
    gate.playerPressed(now);
    EXPECT_EQ(gate.tryLeave(now), Verdict::Open) << i;
    now += seconds(1);
  }
  gate.playerPressed(now);
  EXPECT_EQ(gate.tryLeave(now), Verdict::OverLimit);
  // A minute after the first launch, one more may go.
  gate.playerPressed(t0 + seconds(60));
  EXPECT_EQ(gate.tryLeave(t0 + seconds(60)), Verdict::Open);
  // The launches at 1, 2 and 60 s fill the limit again, but the spent press is what gets reported:
  // activation is judged before the limit.
  EXPECT_EQ(gate.tryLeave(t0 + seconds(60)), Verdict::NoActivation);
}

TEST(LeaveGate, LogsARefusalOfEachKindOnceAMinute) {
  LeaveGate gate;
  EXPECT_TRUE(gate.shouldLogRefusal(Verdict::NoActivation, t0));
  EXPECT_FALSE(gate.shouldLogRefusal(Verdict::NoActivation, t0 + seconds(59)));
  // Each kind has its own minute, so the refusal logged at 0 s does not silence this one.
  EXPECT_TRUE(gate.shouldLogRefusal(Verdict::OverLimit, t0 + seconds(1)));
  EXPECT_TRUE(gate.shouldLogRefusal(Verdict::NotAWebUrl, t0 + seconds(1)));
  EXPECT_FALSE(gate.shouldLogRefusal(Verdict::NotAWebUrl, t0 + seconds(2)));
  EXPECT_TRUE(gate.shouldLogRefusal(Verdict::NoActivation, t0 + seconds(60)));
  // Open is no refusal and has no slot in the gate's log times, so it must be answered before any
  // lookup by verdict.
  EXPECT_FALSE(gate.shouldLogRefusal(Verdict::Open, t0));
}

}  // namespace
}  // namespace cabinet::webview
