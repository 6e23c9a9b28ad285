#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "cabinet/bridge/bridge_error.h"
#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// One answer to a bridge call. `keepAlive` true marks an intermediate answer of
// a repeated-answer ("callback") call; every other answer is final.
struct Answer {
  struct Empty {};
  std::variant<Json, Empty, BridgeError> value;
  bool keepAlive = false;

  bool isError() const { return std::holds_alternative<BridgeError>(value); }
  bool isEmpty() const { return std::holds_alternative<Empty>(value); }
  const Json* result() const { return std::get_if<Json>(&value); }
  const BridgeError* error() const { return std::get_if<BridgeError>(&value); }
};

// Where the answers of a call go. Implemented by the WebKit host (which carries
// them to the main thread and into the page) and by recorders in tests.
// `deliver` may be called from any thread, and may block the calling thread
// (never the main thread) to keep a fast producer from flooding memory.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  virtual void deliver(std::uint64_t callId, Answer answer) = 0;
};

}  // namespace cabinet::bridge
