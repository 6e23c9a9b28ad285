#pragma once

#include <chrono>
#include <deque>

namespace cabinet::webview {

// How often a game whose page keeps ending is loaded again: a page that ends
// kLimit times within kWindow is not loaded again, so a game that crashes at
// start does not spin for ever.
class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLimit = 3;
  static constexpr std::chrono::seconds kWindow{60};

  enum class Next { LoadAgain, GiveUp };

  // Records an end of the page at `now`; answers what to do about it.
  [[nodiscard]] Next pageEnded(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
};

}  // namespace cabinet::webview
