// The download's URL preparation on page-given addresses (valid UTF-8, as
// they come out of the page's JSON). Properties: it never crashes; preparing
// twice changes nothing; an address without escapes decodes back to itself;
// and the address that goes on the wire holds no blank, control or raw
// non-ASCII byte: libcurl refuses the request, or sends it clean.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cabinet/bridge/http/request_builder.h"
#include "cabinet/bridge/http/url_preparation.h"
#include "cabinet/bridge/json.h"

namespace {

using cabinet::bridge::Json;
using cabinet::bridge::http::HttpRequestBuilder;
using cabinet::bridge::http::prepareUrl;

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view output) {
  std::fprintf(stderr, "property broken: %s\n  input:  %.*s\n  output: %.*s\n", what,
               static_cast<int>(input.size()), input.data(), static_cast<int>(output.size()),
               output.data());
  std::abort();
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hasEscape(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && isHex(text[i + 1]) && isHex(text[i + 2])) return true;
  }
  return false;
}

std::string decodeEscapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool isValidUtf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

bool isClean(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks a query parameter value, so merging is exercised too.
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string paramValue;
  if (!rest.empty() && (rest.front() & 1)) {
    const std::size_t cut = std::min<std::size_t>(rest.size(), 1 + (rest.front() >> 1) % 16);
    paramValue.assign(rest.substr(1, cut - 1));
    rest.remove_prefix(cut);
  }
  const std::string input(rest);
  if (!isValidUtf8(input)) return -1;  // the page cannot send it

  const std::string prepared = prepareUrl(input);
  if (prepareUrl(prepared) != prepared)
    fail("preparing twice changes the address", input, prepared);
  if (!hasEscape(input) && prepared != input && decodeEscapes(prepared) != input)
    fail("an address without escapes does not decode back to itself", input, prepared);

  HttpRequestBuilder builder;
  if (builder.setUrl(prepared)) return 0;  // refused before any traffic: fine
  builder.setMethod("GET");
  if (!paramValue.empty()) builder.setUrlParams(Json{{"q", paramValue}, {"k y", 1}}, true);
  builder.openConnection();
  const std::string handed = builder.build().url();
  // What libcurl makes of the address is what the request line carries: its
  // path and query. (A host name that is no real name is never connected to.)
  CURLU* url = curl_url();
  if (curl_url_set(url, CURLUPART_URL, handed.c_str(), 0) == CURLUE_OK) {
    for (CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY}) {
      char* wire = nullptr;
      if (curl_url_get(url, part, &wire, 0) != CURLUE_OK) continue;
      const std::string sent(wire);
      curl_free(wire);
      if (!isClean(sent)) fail("the request line holds a blank or raw byte", input, sent);
    }
  }
  curl_url_cleanup(url);
  return 0;
}
