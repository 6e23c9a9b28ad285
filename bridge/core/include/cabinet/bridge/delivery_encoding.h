#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// One answer or event on its way to the page, in the form the runtime reads:
//   {"seq": n, "type": "answer", "id": callId, "final": bool, "result": {...}}
//     ("empty": true instead of "result" for an answer without result object,
//      "error": {"message", "code"?, "data"?, "cause"?} for a rejection)
//   {"seq": n, "type": "event", "service": name, "event": name, "payload": {...}}
// Strings at least `bodyThreshold` bytes long are moved out of the skeleton into
// `bodies`, uncopied and unescaped; "strings" lists where each goes back, as a
// path of keys and indexes from the item's root.
struct EncodedDelivery {
  std::string skeleton;             // JSON text of the item
  std::vector<std::string> bodies;  // raw UTF-8 string bodies, in "strings" order
  std::size_t bytes() const noexcept;
};

inline constexpr std::size_t kNoBodies = static_cast<std::size_t>(-1);

// Items are built without their sequence number, which is given only when the
// item joins its page's queue (see `withSequence`).
Json answerItem(std::uint64_t callId, Answer answer);
Json eventItem(std::string_view service, std::string_view event, Json payload);

// `bodyThreshold` kNoBodies keeps every string in the skeleton.
EncodedDelivery encodeDelivery(Json item, std::size_t bodyThreshold);

// The skeleton with "seq" added as its first member.
std::string withSequence(std::string_view skeleton, std::uint64_t seq);

}  // namespace cabinet::bridge
