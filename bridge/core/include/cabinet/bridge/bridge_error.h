#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// The failure behind a bridge error, e.g. a transfer error of libcurl.
// Reaches the page as `error.cause` ({ domain, code, message }).
struct UnderlyingError {
  std::string domain;
  std::int64_t code = 0;
  std::string message;

  Json toJson() const { return Json{{"domain", domain}, {"code", code}, {"message", message}}; }
};

// The rejection of a bridge call: message, optional code, optional underlying
// error, optional data object, in that order.
struct BridgeError {
  std::string message;
  std::optional<std::string> code;
  std::optional<UnderlyingError> underlying;
  std::optional<Json> data;
};

}  // namespace cabinet::bridge
