#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cabinet::files::http {

// Decodes every "%XY" escape; nothing when a "%" begins no valid escape.
std::optional<std::string> percentDecode(std::string_view text);

// Escapes every byte outside the unreserved characters and `alsoAllowed`.
std::string percentEncode(std::string_view text, std::string_view alsoAllowed);

}  // namespace cabinet::files::http
