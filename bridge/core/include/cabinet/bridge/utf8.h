#pragma once

#include <string>
#include <string_view>

namespace cabinet::bridge {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool isValidUtf8(std::string_view text) noexcept;

// Makes `text` well-formed UTF-8 in place: each byte that does not begin a
// well-formed sequence becomes U+FFFD. Valid text is left untouched.
void repairUtf8(std::string& text);

}  // namespace cabinet::bridge
