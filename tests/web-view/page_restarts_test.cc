/*
 * Checks when PageRestarts stops asking for another load of a page that keeps ending. Each row
 * lists the times of the ends, and the test feeds them in order to one PageRestarts, which
 * remembers earlier ends. Every end but the last must answer LoadAgain; the last must give the
 * row's answer.
 */
#include "cabinet/webview/page_restarts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cabinet::webview {
namespace {

using Next = PageRestarts::Next;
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
    // Written as i + 1 because size() - 1 would wrap around for an empty list.
    if (i + 1 < c.endsAt.size()) {
      EXPECT_EQ(next, Next::LoadAgain) << "end " << i;
    }
  }
  EXPECT_EQ(next, c.last);
}

// The third end within a minute gives up: 0, 30, 59 does, while at 60 the end at 0 has just
// dropped out. In 0, 100, 130, 150 the last three span 50 s, so the old end does not matter.
INSTANTIATE_TEST_SUITE_P(
    Ends, PageRestartsTest,
    ::testing::Values(RestartCase{"OneEnd", {0}, Next::LoadAgain},
                      RestartCase{"TwoEndsAtOnce", {0, 0}, Next::LoadAgain},
                      RestartCase{"ThreeEndsAtOnce", {0, 0, 0}, Next::GiveUp},
                      RestartCase{"ThreeEndsWithin59s", {0, 30, 59}, Next::GiveUp},
                      RestartCase{"ThreeEndsOver60s", {0, 30, 60}, Next::LoadAgain},
                      RestartCase{"OldEndsForgotten", {0, 100, 200, 300, 400}, Next::LoadAgain},
                      RestartCase{"ThirdOfALaterBurst", {0, 100, 130, 150}, Next::GiveUp}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cabinet::webview
