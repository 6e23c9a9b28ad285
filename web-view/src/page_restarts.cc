#include "cabinet/webview/page_restarts.h"

namespace cabinet::webview {
namespace {

// Far beyond any run, and still far from the clock's overflow when doubled.
constexpr PageRestarts::Clock::duration kLongestForgiveness = std::chrono::hours(24 * 365 * 100);

}  // namespace

PageRestarts::Next PageRestarts::pageEnded(Clock::time_point now) {
  if (ended_ && now - lastEnd_ >= forgiveness_) {
    strikes_ = 0;
    forgiveness_ = forgiveness_ >= kLongestForgiveness ? forgiveness_ : forgiveness_ * 2;
  }
  ended_ = true;
  lastEnd_ = now;
  ++strikes_;
  return strikes_ >= kLimit ? Next::GiveUp : Next::LoadAgain;
}

}  // namespace cabinet::webview
