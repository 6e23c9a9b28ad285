/*
 * Settles a share call with one reject or one resolve for each outcome.
 */
#include "cabinet/share/share_outcome.h"

namespace cabinet::share {

void answerShareOutcome(bridge::Call& call, const ShareOutcome& outcome) {
  if (outcome.error) {
    call.reject(
        bridge::BridgeError{kErrorSharingMessage, std::nullopt, outcome.error, std::nullopt});
  } else if (outcome.completed) {
    // A completed share that names no activity still answers, with an empty string.
    call.resolve(bridge::Json{{"activityType", outcome.activityType.value_or("")}});
  } else {
    call.reject(kCanceledMessage);
  }
}

}  // namespace cabinet::share
