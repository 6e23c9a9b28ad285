#include "cabinet/webview/page_restarts.h"

namespace cabinet::webview {

PageRestarts::Next PageRestarts::pageEnded(Clock::time_point now) {
  ends_.push_back(now);
  while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
  return static_cast<int>(ends_.size()) >= kLimit ? Next::GiveUp : Next::LoadAgain;
}

}  // namespace cabinet::webview
