#include "cabinet/webview/page_restarts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cabinet::webview {
namespace {

using Next = PageRestarts::Next;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

struct RestartCase {
  const char* name;
  std::vector<int> endsAt;  // seconds from the start
  Next last;                // what the last end asks for
};

class PageRestartsTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(PageRestartsTest, LastEndDecides) {
  const RestartCase& c = GetParam();
  PageRestarts restarts;
  const auto start = PageRestarts::Clock::time_point{} + seconds(1000);
  Next next = Next::LoadAgain;
  for (std::size_t i = 0; i < c.endsAt.size(); ++i) {
    next = restarts.pageEnded(start + seconds(c.endsAt[i]));
    if (i + 1 < c.endsAt.size()) {
      EXPECT_EQ(next, Next::LoadAgain) << "end " << i;
    }
  }
  EXPECT_EQ(next, c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PageRestartsTest,
    ::testing::Values(
        RestartCase{"OneEnd", {0}, Next::LoadAgain},
        RestartCase{"TwoEndsAtOnce", {0, 0}, Next::LoadAgain},
        RestartCase{"ThreeEndsAtOnce", {0, 0, 0}, Next::GiveUp},
        RestartCase{"ThreeEndsWithin59s", {0, 30, 59}, Next::GiveUp},
        // Every 31 s: never a minute without an end.
        RestartCase{"EveryThirtyOneSeconds", {31, 62, 93}, Next::GiveUp},
        // A minute without an end forgives; the next forgiveness takes two.
        RestartCase{"AMinuteForgives", {0, 30, 90}, Next::LoadAgain},
        RestartCase{"EveryMinuteOutlasted", {0, 60, 120, 180}, Next::GiveUp},
        RestartCase{"TwoMinutesForgiveTheSecondTime", {0, 60, 180, 190}, Next::LoadAgain},
        // Rare crashes of a long game, each after longer than the one before.
        RestartCase{"LongRunsForgiven", {600, 1800, 3600, 7200, 14400, 28800}, Next::LoadAgain},
        RestartCase{"ThirdOfALaterBurst", {0, 3600, 3630, 3650}, Next::GiveUp}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever its rate, a page that keeps ending is given up at last, and a
// slower one only after more ends.
struct SteadyCase {
  const char* name;
  PageRestarts::Clock::duration period;
  int giveUpAtEnd;  // which end gives up
};

class PageRestartsSteadyTest : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(PageRestartsSteadyTest, SteadyRateIsGivenUp) {
  const SteadyCase& c = GetParam();
  PageRestarts restarts;
  auto now = PageRestarts::Clock::time_point{} + seconds(1000);
  int end = 0;
  Next next = Next::LoadAgain;
  while (next == Next::LoadAgain && end < 1000) {
    now += c.period;
    ++end;
    next = restarts.pageEnded(now);
  }
  EXPECT_EQ(next, Next::GiveUp);
  EXPECT_EQ(end, c.giveUpAtEnd);
}

INSTANTIATE_TEST_SUITE_P(Rates, PageRestartsSteadyTest,
                         ::testing::Values(SteadyCase{"Every31Seconds", seconds(31), 3},
                                           SteadyCase{"Every61Seconds", seconds(61), 4},
                                           SteadyCase{"EveryFiveMinutes", minutes(5), 6},
                                           SteadyCase{"EveryTenMinutes", minutes(10), 7},
                                           SteadyCase{"EveryHour", hours(1), 9},
                                           SteadyCase{"EveryDay", hours(24), 14}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
}  // namespace cabinet::webview
