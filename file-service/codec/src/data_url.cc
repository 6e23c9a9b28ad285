#include <cctype>
#include <string_view>

#include "cabinet/files/base64.h"

namespace cabinet::files {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         startsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::optional<std::string> decodeBase64OrDataUrl(std::string_view text) {
  if (!startsWithNoCase(text, "data:")) return base64Decode(text);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The header is "data:" plus media type and parameters; Base64 data says so last.
  const std::string_view header = text.substr(0, comma);
  if (!endsWithNoCase(header, ";base64")) return std::nullopt;
  return base64Decode(text.substr(comma + 1));
}

}  // namespace cabinet::files
