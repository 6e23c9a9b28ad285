#pragma once

#include <chrono>

namespace cabinet::webview {

// How often a game whose page keeps ending is loaded again. Each end is a
// strike; the kLimit-th strike gives up. A page that then runs for the
// forgiveness time without ending has its strikes forgiven, and every
// forgiveness doubles the time the next one takes. A page that ends at a
// steady rate, however slow, is soon outlasted by that time and given up;
// a rare crash of a long game is forgiven again and again first.
class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLimit = 3;
  static constexpr std::chrono::seconds kFirstForgiveness{60};

  enum class Next { LoadAgain, GiveUp };

  // Records an end of the page at `now`; answers what to do about it.
  [[nodiscard]] Next pageEnded(Clock::time_point now);

  // How long the page must now run without ending to have its strikes forgiven.
  Clock::duration forgiveness() const noexcept { return forgiveness_; }

 private:
  int strikes_ = 0;
  bool ended_ = false;
  Clock::time_point lastEnd_{};
  Clock::duration forgiveness_ = kFirstForgiveness;
};

}  // namespace cabinet::webview
