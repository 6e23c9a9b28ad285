#include "cabinet/base/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace cabinet::base {
namespace {

TEST(MainThread, WorkFromAnotherThreadRunsOnTheMainThreadEvenWithNoLoopRunning) {
  ASSERT_TRUE(onMainThread());
  std::atomic<int> ranOnMain{-1};
  // No loop owns the default context here, as before the shell's first and
  // after its last: g_main_context_invoke() would run the work on the caller.
  std::thread([&] {
    EXPECT_FALSE(onMainThread());
    runOnMainThread([&] { ranOnMain = onMainThread() ? 1 : 0; });
  }).join();
  EXPECT_EQ(ranOnMain, -1);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ranOnMain, 1);
}

TEST(MainThread, WorkOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  runOnMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace cabinet::base
