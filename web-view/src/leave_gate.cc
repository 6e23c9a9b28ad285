/*
 * Rations launches: each one uses up a recent activation and counts against a limit over a sliding
 * minute.
 */
#include "cabinet/webview/leave_gate.h"

namespace cabinet::webview {
namespace {

constexpr auto kMinute = std::chrono::minutes(1);

}  // namespace

LeaveGate::Verdict LeaveGate::tryLeave(Clock::time_point now) {
  while (!launches_.empty() && now - launches_.front() >= kMinute) launches_.pop_front();
  if (!activation_ || now < *activation_ || now - *activation_ > kActivationLife)
    return Verdict::NoActivation;
  // Checked before the activation is spent, so a launch over the limit leaves it in place.
  if (launches_.size() >= kLaunchesPerMinute) return Verdict::OverLimit;
  activation_.reset();
  launches_.push_back(now);
  return Verdict::Open;
}

bool LeaveGate::shouldLogRefusal(Verdict verdict, Clock::time_point now) {
  if (verdict == Verdict::Open) return false;
  // Each kind of refusal has its own slot, so logging one does not silence another.
  auto& logged = loggedRefusals_.at(static_cast<std::size_t>(verdict) - 1);
  if (logged && now - *logged < kMinute) return false;
  logged = now;
  return true;
}

}  // namespace cabinet::webview
