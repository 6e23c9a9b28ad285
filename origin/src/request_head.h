#pragma once

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>

namespace cabinet::origin {

// The answer to a request head the HTTP rules refuse, before any handler:
// - 400, and the connection closed (what follows on it cannot be framed):
//   Content-Length beside Transfer-Encoding, Content-Lengths that differ,
//   more than one Host;
// - 421: a Host, or the authority of an absolute-form target, other than
//   `host` ("127.0.0.1:PORT").
// nullopt for a head the server may answer.
struct RefusedHead {
  int status = 400;
  std::string reason;  // also the body, with a newline
  bool close = false;
};
std::optional<RefusedHead> refuseRequestHead(SoupMessageHeaders* headers, GUri* target,
                                             std::string_view host);

}  // namespace cabinet::origin
