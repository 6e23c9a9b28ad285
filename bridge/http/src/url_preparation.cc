#include "cabinet/bridge/http/url_preparation.h"

#include "percent_encoding.h"

namespace cabinet::bridge::http {

std::string prepareUrl(std::string_view url) {
  std::optional<std::string> decoded = percentDecode(url);
  if (!decoded || !isValidUtf8(*decoded) || *decoded != url) return std::string(url);
  // What a query component may hold unescaped besides the unreserved set:
  // sub-delimiters, ":", "@", "/" and "?".
  return percentEncode(url, "!$&'()*+,;=:@/?");
}

}  // namespace cabinet::bridge::http
