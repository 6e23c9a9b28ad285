#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// A call of a service method, as the page's runtime posts it.
struct PageCall {
  std::string realm;
  std::uint64_t id = 0;  // the runtime's own number for the call, unique in its realm
  std::string service;
  std::string method;
  Json options;  // always an object
};

// The runtime asks for its window to be closed.
struct PageClose {
  std::string realm;
};

// The main frame's runtime caught a navigation to another site before it
// started: the URL is for the browser.
struct PageLeave {
  std::string realm;
  std::string url;
};

// A page served without cross-origin isolation reached for shared memory
// (SharedArrayBuffer, a shared WebAssembly.Memory).
struct PageSharedMemory {
  std::string realm;
};

// A message that is not ours: malformed, or without the instance secret.
struct PageRefusal {
  std::string reason;
};

using PageMessage = std::variant<PageCall, PageClose, PageLeave, PageSharedMemory, PageRefusal>;

// Decodes one message posted by the page:
//   {"secret": s, "realm": r, "type": "call", "id": n, "service": s, "method": m, "options": {...}}
//   {"secret": s, "realm": r, "type": "close"}
//   {"secret": s, "realm": r, "type": "leave", "url": u}
//   {"secret": s, "realm": r, "type": "shared-memory"}
// Any bytes give exactly one result; a message whose secret differs from
// `secret` is refused before anything else of it is looked at, and so is one
// in which any object (options included) names a key twice.
PageMessage decodePageMessage(std::string_view bytes, std::string_view secret);

// The same, for a call whose long strings travelled beside its text: the
// message then has "strings": [path, ...], one path (keys and indices into the
// options) per entry of `strings`, each leading to a null that the string
// replaces. A path that leads elsewhere, a count that differs, or a string
// that is not UTF-8 refuses the message.
PageMessage decodePageMessage(std::string_view bytes, std::string_view secret,
                              std::vector<std::string> strings);

// Compares two secrets in time that depends only on their lengths.
bool secretsEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace cabinet::bridge
