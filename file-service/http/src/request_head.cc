/*
 * Tests request text byte by byte; bytes above ASCII fail as tokens but pass in field values.
 */
#include "request_head.h"

namespace cabinet::files::http {
namespace {

bool isTokenCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool isHttpToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isTokenCharacter(c)) return false;
  return true;
}

bool isSafeFieldValue(std::string_view text) {
  // The length is explicit because the NUL would otherwise end the set after CR and LF.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace cabinet::files::http
