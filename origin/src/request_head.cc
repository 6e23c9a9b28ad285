/*
 * Decides from the parsed headers and target whether a request is refused. refuseRequestHead has
 * framingOf gather what bears on where the message ends, tests that first, and only then compares
 * the authority; the single lookup of Host relies on repeated ones having been refused by then.
 */
#include "request_head.h"

#include <string>
#include <vector>

#include "cabinet/base/text.h"

namespace cabinet::origin {
namespace {

struct Framing {
  int hosts = 0;
  bool transferEncoding = false;
  std::vector<std::string> lengths;  // every Content-Length value, list items split
};

Framing framingOf(SoupMessageHeaders* headers) {
  Framing framing;
  // Every field as sent: a lookup by name would see one of several.
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        auto* framing = static_cast<Framing*>(data);
        if (g_ascii_strcasecmp(name, "Host") == 0) {
          ++framing->hosts;
        } else if (g_ascii_strcasecmp(name, "Transfer-Encoding") == 0) {
          framing->transferEncoding = true;
        } else if (g_ascii_strcasecmp(name, "Content-Length") == 0) {
          std::string_view rest = value;
          // "5, 5" gives two entries; a value without a comma gives one, as substr up to npos
          // takes the rest.
          for (;;) {
            const auto comma = rest.find(',');
            framing->lengths.emplace_back(base::trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
          }
        }
      },
      &framing);
  return framing;
}

}  // namespace

std::optional<RefusedHead> refuseRequestHead(SoupMessageHeaders* headers, GUri* target,
                                             std::string_view host) {
  const Framing framing = framingOf(headers);
  bool differing = false;
  // Compared as text: "5, 5" passes, while "5" and "05" differ. With no lengths the loop does not
  // run, so front() is not called.
  for (const auto& length : framing.lengths) differing |= length != framing.lengths.front();
  if (framing.hosts > 1 || differing || (framing.transferEncoding && !framing.lengths.empty()))
    return RefusedHead{400, "Bad Request", true};

  // The target's authority: the Host's for origin-form, its own for absolute-form.
  const char* targetHost = target ? g_uri_get_host(target) : nullptr;
  const std::string authority =
      targetHost ? std::string(targetHost) + ":" + std::to_string(g_uri_get_port(target)) : "";
  const char* hostField = soup_message_headers_get_one(headers, "Host");
  // Both are tested, as an absolute-form target can name this server while Host names another.
  // With no Host field the authority alone decides.
  if (authority != host || (hostField && host != hostField))
    return RefusedHead{421, "Misdirected Request", false};
  return std::nullopt;
}

}  // namespace cabinet::origin
