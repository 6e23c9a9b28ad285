#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace cabinet::webview {

// Whether the page may open the browser now. Only the player's own input (a
// press seen by the shell, never by the page) lets it, once per press and
// within a few seconds of it, as a browser's transient activation does; and
// however often the player presses, a few launches a minute at most.
class LeaveGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kActivationLife = std::chrono::seconds(5);
  static constexpr std::size_t kLaunchesPerMinute = 3;

  // NotAWebUrl is the caller's: a URL the browser cannot be given.
  enum class Verdict { Open, NoActivation, OverLimit, NotAWebUrl };

  // A press of a mouse button or a key on the game's view.
  void playerPressed(Clock::time_point now) { activation_ = now; }

  // Asked once per launch the page wants; an Open verdict spends the press.
  Verdict tryLeave(Clock::time_point now);

  // Whether a refusal at `now` should be logged: the first of each kind in a
  // minute, so that no page can flood the log.
  bool shouldLogRefusal(Verdict verdict, Clock::time_point now);

 private:
  std::optional<Clock::time_point> activation_;
  std::deque<Clock::time_point> launches_;                          // within the last minute
  std::array<std::optional<Clock::time_point>, 3> loggedRefusals_;  // by verdict, past Open
};

}  // namespace cabinet::webview
