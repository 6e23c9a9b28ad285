#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/call.h"

namespace cabinet::share {

// One value handed to the share sheet: a text, or a URL in the parser's
// normal form.
struct ShareItem {
  enum class Kind { Text, Url };
  Kind kind = Kind::Text;
  std::string value;

  static ShareItem text(std::string value) { return {Kind::Text, std::move(value)}; }
  static ShareItem url(std::string value) { return {Kind::Url, std::move(value)}; }
  bool operator==(const ShareItem&) const = default;
};

// What a "share" call asks the sheet to show: the items in order (text, url,
// files) and the subject for activities that have one.
struct ShareRequest {
  std::vector<ShareItem> items;
  std::optional<std::string> subject;
};

// Parses an absolute URL string (not a file path); nothing when the URL parser
// refuses it. Answers the parser's normal form.
std::optional<std::string> parseShareUrl(std::string_view text);

// Reads "text", "url", "title" and "files". Entries that are not strings or do
// not parse are left out without a message.
ShareRequest assembleShareRequest(const bridge::Call& call);

// The local path of a file URL; nothing for other URLs.
std::optional<std::string> localPathOfUrl(std::string_view url);

}  // namespace cabinet::share
