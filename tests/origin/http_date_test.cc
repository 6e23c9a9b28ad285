#include "cabinet/origin/http_date.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace cabinet::origin {
namespace {

TEST(HttpDateClock, Table) {
  struct Case {
    std::time_t when;
    const char* text;
  };
  const Case cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
      {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
      {253402300800, ""},  // a five-digit year has no such text
  };
  HttpDateClock clock;
  for (const auto& c : cases) EXPECT_EQ(clock.at(c.when), c.text) << c.when;
}

TEST(HttpDateClock, SameSecondKeepsTheText) {
  HttpDateClock clock;
  // Copied, so the comparison does not rest on storage the clock may reuse.
  const std::string first(clock.at(784111777));
  EXPECT_EQ(clock.at(784111777), first);
  EXPECT_EQ(clock.at(784111778), "Sun, 06 Nov 1994 08:49:38 GMT");
}

// The shell runs under the player's locale (GTK sets it from the
// environment); the field stays English.
TEST(HttpDateClock, EnglishUnderAnyLocale) {
  // The returned string can be overwritten by the next setlocale call, so it is copied before the
  // loop.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  }
  HttpDateClock clock;
  EXPECT_EQ(clock.at(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The locale belongs to the whole process, so it is restored before GTEST_SKIP, which returns
  // from the test at once.
  std::setlocale(LC_ALL, saved.c_str());
  if (!switched) GTEST_SKIP() << "no other locale on this machine";
}

// The serving threads share one clock: each reads a whole text, the one of a
// second between its call's start and end, also while the next second's is
// made (the threads read until the second changes).
TEST(SharedHttpDateClock, EveryThreadReadsAWholeText) {
  const SharedHttpDateClock shared;
  const std::time_t start = std::time(nullptr);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      HttpDateClock own;
      for (std::time_t before = start; before == start;) {
        before = std::time(nullptr);
        const std::string text = shared.now();
        const std::time_t after = std::time(nullptr);
        if (text != own.at(before) && text != own.at(after)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace cabinet::origin
