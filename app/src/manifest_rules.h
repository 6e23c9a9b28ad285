#pragma once

#include <string>
#include <string_view>

// The rules a manifest's values obey, as plain predicates on text (ASCII).
namespace cabinet::app {

// Window sizes beyond this are no window any display shows.
inline constexpr int kMaxWindowSide = 32767;

// A digit, then A-Z a-z 0-9 . + ~ (Debian's versions, without revisions).
bool isVersion(std::string_view text);
inline constexpr const char* kVersionRule =
    "a version that starts with a digit, then A-Z a-z 0-9 . + ~";
// a-z 0-9 first, then a-z 0-9 + -.
bool isCommandName(std::string_view text);
// YYYY-MM-DD with a month 01-12 and a day 01-31.
bool isDate(std::string_view text);
bool isEmail(std::string_view text);
// http(s)://HOST[:PORT][/PATH], the path without spaces, quotes, < > or \.
bool isWebUrl(std::string_view text, bool httpsOnly);
// SPDX: identifiers, "LicenseRef-" ones, a trailing "+", AND/OR/WITH, brackets.
bool isSpdxExpression(const std::string& text);
bool isContentRatingValue(std::string_view text);

}  // namespace cabinet::app
