/*
 * Converts between raw bytes and percent escapes one byte at a time, so a UTF-8 character of
 * several bytes becomes several escapes.
 */
#include "percent_encoding.h"

#include "cabinet/base/hex_digit.h"

namespace cabinet::files::http {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two digits must follow: "%4" fails because 0 + 2 reaches its size of 2, while "%2F" gives 2
    // * 16 + 15 = 47, a "/".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = base::hexDigitValue(text[i + 1]);
    int low = base::hexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A "%" is escaped too unless `alsoAllowed` holds it, so text that is already encoded gets encoded
// twice: "%20" becomes "%2520".
std::string percentEncode(std::string_view text, std::string_view alsoAllowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte) || alsoAllowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace cabinet::files::http
