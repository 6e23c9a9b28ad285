#pragma once

#include <cstdint>
#include <string>

namespace cabinet::files::http {

// Why a request could not be formed.
struct HttpFailure {
  std::string description;
  std::string domain;
  std::int64_t code = 0;
};

}  // namespace cabinet::files::http
