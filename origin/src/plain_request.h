#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cabinet/origin/content_handler.h"

namespace cabinet::origin {

// A request head plain enough to be answered without the HTTP library: GET
// or HEAD of an origin-form target over HTTP/1.1 without "." or ".."
// segments (which the library removes), every line ending CRLF,
// every field name a token and every value visible ASCII, exactly one Host
// and that one `host`, at most one Range and one Accept-Encoding, Connection
// at most "keep-alive" or "close", and nothing that frames a body
// (Content-Length, Transfer-Encoding), expects an answer first (Expect) or
// changes the protocol (Upgrade). Any other head is the library's to answer,
// with every rule it and refuseRequestHead apply; so is one not complete in
// `bytes`. The views point into `bytes`.
struct PlainRequest {
  std::string_view method;
  std::string_view path;
  std::string_view query;
  std::string_view range;
  std::string_view acceptEncoding;
  std::size_t headLength = 0;  // through the empty line
  bool close = false;          // Connection: close
};
std::optional<PlainRequest> parsePlainRequest(std::string_view bytes, std::string_view host);

// The status line and the answer's fields as they stand, through its empty
// line. As the library does, a client's "Connection: close" is not echoed:
// the closing says it.
std::string plainAnswerHead(const ContentResponse& response);

}  // namespace cabinet::origin
