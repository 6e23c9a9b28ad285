/*
 * Parses a request head in place and builds the text of an answer head. The parser finds where the
 * head ends, takes the request line apart, then walks the fields, cutting each off the front of
 * one shrinking view. It gives up at the first thing it does not accept, so a returned request has
 * passed every check. Nothing is consumed here: PlainConnection::step peeks at the bytes and takes
 * headLength of them off the socket only once it answers itself.
 */
#include "plain_request.h"

#include <strings.h>

namespace cabinet::origin {
namespace {

bool isTokenChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

}  // namespace

std::optional<PlainRequest> parsePlainRequest(std::string_view bytes, std::string_view host) {
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  PlainRequest request;
  request.headLength = end + 4;
  std::string_view head = bytes.substr(0, end + 2);  // each line with its CRLF

  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  head.remove_prefix(lineEnd + 2);
  const std::size_t firstSpace = line.find(' ');
  const std::size_t secondSpace = line.find(' ', firstSpace + 1);
  // Without any space, firstSpace + 1 wraps to 0 and the second search finds nothing either, so
  // both are tested before either is used.
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return {};
  request.method = line.substr(0, firstSpace);
  const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  if (line.substr(secondSpace + 1) != "HTTP/1.1") return std::nullopt;
  if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
  if (target.empty() || target.front() != '/') return std::nullopt;
  for (unsigned char c : target) {
    if (c < 0x21 || c > 0x7e || c == '#') return std::nullopt;
  }
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string_view::npos) request.query = target.substr(question + 1);
  // Dot segments the library removes before the content rules see the path.
  for (std::size_t start = 1; start <= request.path.size();) {
    std::size_t slash = request.path.find('/', start);
    // The last segment ends with the path; start then passes its size and stops the loop. "/a/.."
    // is cut into "a" at 1 and ".." at 3, and refused there.
    if (slash == std::string_view::npos) slash = request.path.size();
    const std::string_view segment = request.path.substr(start, slash - start);
    if (segment == "." || segment == "..") return std::nullopt;
    start = slash + 1;
  }

  int hosts = 0;
  bool range = false, acceptEncoding = false;
  while (!head.empty()) {
    const std::size_t fieldEnd = head.find("\r\n");
    const std::string_view field = head.substr(0, fieldEnd);
    // head kept the CRLF of its last line, so fieldEnd is found for every field and the view ends
    // up exactly empty.
    head.remove_prefix(fieldEnd + 2);
    const std::size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = field.substr(0, colon);
    // Also turns away a space before the colon, and a folded line that holds a colon; one without
    // a colon has already failed.
    for (unsigned char c : name) {
      if (!isTokenChar(c)) return std::nullopt;
    }
    const std::string_view value = trimmed(field.substr(colon + 1));
    for (unsigned char c : value) {
      if ((c < 0x20 && c != '\t') || c > 0x7e) return std::nullopt;
    }
    if (same(name, "Host")) {
      if (++hosts > 1 || value != host) return std::nullopt;
    } else if (same(name, "Content-Length") || same(name, "Transfer-Encoding") ||
               same(name, "Expect") || same(name, "Upgrade")) {
      return std::nullopt;
    } else if (same(name, "Connection")) {
      // The whole value is compared, so a list such as "keep-alive, close" is refused.
      if (same(value, "close")) {
        request.close = true;
      } else if (!same(value, "keep-alive")) {
        return std::nullopt;
      }
    } else if (same(name, "Range")) {
      // A flag, not an empty view, marks the field as seen: an empty Range followed by a second
      // one is still refused.
      if (range) return std::nullopt;
      range = true;
      request.range = value;
    } else if (same(name, "Accept-Encoding")) {
      if (acceptEncoding) return std::nullopt;
      acceptEncoding = true;
      request.acceptEncoding = value;
    }
  }
  if (hosts != 1) return std::nullopt;
  return request;
}

std::string plainAnswerHead(const ContentResponse& response) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  for (const auto& [name, value] : response.headers)
    head.append(name).append(": ").append(value).append("\r\n");
  head += "\r\n";
  return head;
}

}  // namespace cabinet::origin
