#include "cabinet/files/http/url_preparation.h"

#include "cabinet/bridge/utf8.h"
#include "percent_encoding.h"

namespace cabinet::files::http {
namespace {

// Every printable ASCII character and the blank: left as they are.
constexpr std::string_view kAscii =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

std::string prepareUrl(std::string_view url) {
  std::optional<std::string> decoded = percentDecode(url);
  // Kept as given, except for bytes outside printable ASCII: libcurl would send
  // them raw in the query, which no HTTP request line may carry.
  if (!decoded || !bridge::isValidUtf8(*decoded) || *decoded != url)
    return percentEncode(url, kAscii);
  // What a query component may hold unescaped besides the unreserved set:
  // sub-delimiters, ":", "@", "/" and "?".
  return percentEncode(url, "!$&'()*+,;=:@/?");
}

}  // namespace cabinet::files::http
