// The download's request as libcurl takes it, from page-given parts (valid
// UTF-8, as they come out of the page's JSON): the address, and after a 0xFF
// byte (never part of UTF-8) the method, then names and values of header
// fields, each after a 0xFF of its own. Properties: URL preparation never
// crashes, preparing twice changes nothing, an address without escapes
// decodes back to itself; the address that goes on the wire holds no blank,
// control or raw non-ASCII byte; the method and the fields are refused
// exactly when the method or a name is no HTTP token or a value holds CR, LF
// or NUL; and the head libcurl writes from what is accepted has exactly one
// request line of three parts and one line per field, each named by a token.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/json.h"
#include "cabinet/files/http/request_builder.h"
#include "cabinet/files/http/url_preparation.h"

namespace {

using cabinet::bridge::Json;
using cabinet::files::http::HttpRequest;
using cabinet::files::http::HttpRequestBuilder;
using cabinet::files::http::prepareUrl;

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

// RFC 9110: token = 1*tchar.
bool isToken(std::string_view text) {
  constexpr std::string_view kTchar =
      "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return !text.empty() && text.find_first_not_of(kTchar) == std::string_view::npos;
}

bool endsNoLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// The head as libcurl writes it: the request line, then each field on a line
// of its own, then an empty line.
void checkHead(const std::string& head, std::size_t fields, std::string_view input) {
  std::vector<std::string_view> lines;
  std::string_view rest(head);
  for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos;) {
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  if (!rest.empty() || lines.size() != fields + 2 || !lines.back().empty())
    fail("the head does not hold one line per field", input, head);
  for (std::string_view line : lines) {
    if (!endsNoLine(line)) fail("a line of the head holds CR, LF or NUL", input, head);
  }
  std::vector<std::string_view> parts = splitAt(lines[0], ' ');
  if (parts.size() != 3 || !isToken(parts[0]) || parts[2] != "HTTP/1.1")
    fail("the request line is not method, target and version", input, head);
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string_view name = lines[i].substr(0, lines[i].find_first_of(":;"));
    if (name.size() == lines[i].size() || !isToken(name))
      fail("a field line is not named by a token", input, head);
  }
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
  // The address, then the method, then names and values of header fields.
  std::vector<std::string_view> pieces = splitAt(rest, '\xFF');
  for (std::string_view piece : pieces) {
    if (!isValidUtf8(std::string(piece))) return -1;  // the page cannot send it
  }
  const std::string input(pieces[0]);
  const std::string method(pieces.size() > 1 ? pieces[1] : "GET");
  Json headers = Json::object();
  bool fieldsSendable = true;
  for (std::size_t i = 2; i < pieces.size(); i += 2) {
    const std::string name(pieces[i]);
    const std::string text(i + 1 < pieces.size() ? pieces[i + 1] : "");
    // A value that reads as JSON goes in as that value, so rendered values
    // (objects holding escaped line breaks) are exercised too.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text;
    headers[name] = value;
  }
  for (const auto& [name, value] : headers.items()) {
    const std::string rendered = value.is_string() ? value.get<std::string>() : value.dump();
    if (!isToken(name) || !endsNoLine(rendered)) fieldsSendable = false;
  }

  const std::string prepared = prepareUrl(input);
  if (prepareUrl(prepared) != prepared)
    fail("preparing twice changes the address", input, prepared);
  if (!hasEscape(input) && prepared != input && decodeEscapes(prepared) != input)
    fail("an address without escapes does not decode back to itself", input, prepared);

  HttpRequestBuilder builder;
  // A refused address is answered before any traffic; the method and fields
  // are still checked on their own.
  const bool urlAccepted = !builder.setUrl(prepared);
  const bool methodAccepted = !builder.setMethod(method);
  if (methodAccepted != isToken(method))
    fail(methodAccepted ? "a method that is no token was taken" : "a token method was refused",
         method, "");
  if (!paramValue.empty()) builder.setUrlParams(Json{{"q", paramValue}, {"k y", 1}}, true);
  builder.openConnection();
  HttpRequest request = builder.build();
  if (request.method() != (methodAccepted ? method : "GET"))
    fail("the method in force is not the one last accepted", method, request.method());
  const bool fieldsAccepted = !request.setHeaders(headers);
  if (fieldsAccepted != fieldsSendable)
    fail(fieldsAccepted ? "a field that breaks its line was taken" : "sendable fields were refused",
         headers.dump(), "");
  if (!fieldsAccepted && !request.headerLines().empty())
    fail("a refused field was kept", headers.dump(), "");

  // What libcurl makes of the address is what the request line carries: its
  // path and query. (A host name that is no real name is never connected to.)
  std::string target = "/";
  CURLU* url = curl_url();
  if (urlAccepted && curl_url_set(url, CURLUPART_URL, request.url().c_str(), 0) == CURLUE_OK) {
    target.clear();
    for (CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY}) {
      char* wire = nullptr;
      if (curl_url_get(url, part, &wire, 0) != CURLUE_OK) continue;
      const std::string sent(wire);
      curl_free(wire);
      if (!isClean(sent)) fail("the request line holds a blank or raw byte", input, sent);
      target += (part == CURLUPART_QUERY ? "?" : "") + sent;
    }
  }
  curl_url_cleanup(url);
  if (target.empty()) target = "/";

  std::string head = request.method() + " " + target + " HTTP/1.1\r\n";
  for (const std::string& line : request.headerLines()) head += line + "\r\n";
  head += "\r\n";
  checkHead(head, request.headerLines().size(), std::string_view(rest));
  return 0;
}
