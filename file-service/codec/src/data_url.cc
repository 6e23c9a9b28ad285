#include <string_view>

#include "cabinet/base/text.h"
#include "cabinet/files/base64.h"

namespace cabinet::files {
std::optional<std::string> decodeBase64OrDataUrl(std::string_view text) {
  if (!base::startsWithIgnoringCase(text, "data:")) return base64Decode(text);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The header is "data:" plus media type and parameters; Base64 data says so last.
  const std::string_view header = text.substr(0, comma);
  if (!base::endsWithIgnoringCase(header, ";base64")) return std::nullopt;
  return base64Decode(text.substr(comma + 1));
}

}  // namespace cabinet::files
