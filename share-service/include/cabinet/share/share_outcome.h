#pragma once

#include <optional>
#include <string>

#include "cabinet/bridge/bridge_error.h"
#include "cabinet/bridge/call.h"

namespace cabinet::share {

inline constexpr const char* kNoItemsMessage = "Must provide at least url, text or files";
inline constexpr const char* kInProgressMessage = "Can't share while sharing is in progress";
inline constexpr const char* kErrorSharingMessage = "Error sharing item";
inline constexpr const char* kCanceledMessage = "Share canceled";

// What the sheet reports when it finishes: the activity the user chose (none
// when it reports none), whether that activity completed, and its failure.
struct ShareOutcome {
  std::optional<std::string> activityType;
  bool completed = false;
  std::optional<bridge::UnderlyingError> error;

  static ShareOutcome done(std::string activity) { return {std::move(activity), true, {}}; }
  static ShareOutcome canceled() { return {}; }
  static ShareOutcome failed(std::string activity, bridge::UnderlyingError error) {
    return {std::move(activity), false, std::move(error)};
  }
};

// Answers a "share" call with its outcome: an error first, then completion,
// otherwise a dismissal.
void answerShareOutcome(bridge::Call& call, const ShareOutcome& outcome);

}  // namespace cabinet::share
