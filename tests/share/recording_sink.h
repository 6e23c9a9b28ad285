/*
 * Lets tests read back what a bridge call was answered, through a mutex-guarded sink and a helper
 * that builds "Share" calls bound to it.
 */
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/call.h"

namespace cabinet::share::testing {

// Keeps every answer a call was given.
class RecordingSink : public bridge::AnswerSink {
 public:
  void deliver(std::uint64_t, bridge::Answer answer) override {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // Returns a copy made under the lock, so a later deliver on another thread cannot change the
  // list a test is reading.
  std::vector<bridge::Answer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::vector<bridge::Answer> answers_;
};

inline bridge::CallPtr makeCall(const std::shared_ptr<RecordingSink>& sink, std::string method,
                                bridge::Json options) {
  return std::make_shared<bridge::Call>(1, "Share", std::move(method), std::move(options), sink);
}

}  // namespace cabinet::share::testing
