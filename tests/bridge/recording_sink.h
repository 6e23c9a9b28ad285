/*
 * Collects call ids with their answers behind one mutex and lets a test thread block until enough
 * have arrived. Readers get a copy of the list in arrival order.
 */
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "cabinet/bridge/answer.h"

namespace cabinet::testing {

// Keeps every answer it is given, from any thread.
class RecordingSink : public bridge::AnswerSink {
 public:
  void deliver(std::uint64_t callId, bridge::Answer answer) override {
    {
      std::lock_guard lock(mutex_);
      answers_.emplace_back(callId, std::move(answer));
    }
    changed_.notify_all();
  }
  std::vector<std::pair<std::uint64_t, bridge::Answer>> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // Waits until `count` answers have come.
  std::vector<std::pair<std::uint64_t, bridge::Answer>> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Answers that came before the call count too. There is no time limit, so ask only for as many
    // as will come.
    changed_.wait(lock, [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, bridge::Answer>> answers_;
};

}  // namespace cabinet::testing
