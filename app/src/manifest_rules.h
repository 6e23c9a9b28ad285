#pragma once

#include <span>
#include <string>
#include <string_view>

// The rules a manifest's values obey, as plain predicates on text (ASCII).
namespace cabinet::app {

// The version key's pattern in words.
inline constexpr const char* kVersionRule =
    "a version that starts with a digit, then A-Z a-z 0-9 . + ~";
// http(s)://HOST[:PORT][/PATH], the path without spaces, quotes, < > or \.
bool isWebUrl(std::string_view text, bool httpsOnly);
// SPDX: identifiers, "LicenseRef-" ones, a trailing "+", AND/OR/WITH, brackets.
bool isSpdxExpression(const std::string& text);
bool isContentRatingValue(std::string_view text);
std::span<const std::string_view> contentRatingValues();
// The starts of scheme names the web and the system keep for themselves.
std::span<const std::string_view> reservedUrlSchemePrefixes();

}  // namespace cabinet::app
