/*
 * Turns text into an http or https URL rebuilt from its parsed parts, or into nothing. The bytes
 * and length are checked first, then GLib parses the text, the scheme and host are checked and
 * lowercased, and the joined result must pass the first check again.
 */
#include "cabinet/webview/browser_url.h"

#include <glib.h>

#include <algorithm>

#include "cabinet/base/object_ptr.h"
#include "cabinet/base/text.h"

namespace cabinet::webview {
namespace {

using UriPtr = glib::Handle<GUri, g_uri_unref>;

// What RFC 3986 lets stand in a URL unescaped, and the escape's sign.
bool isUrlByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool isUrlText(std::string_view text) {
  return !text.empty() && text.size() <= kMaxBrowserUrlBytes &&
         std::all_of(text.begin(), text.end(), isUrlByte);
}

}  // namespace

std::optional<std::string> browserUrl(std::string_view text) {
  if (!isUrlText(text)) return std::nullopt;
  // g_uri_parse reads up to a terminating null, which a string_view does not promise.
  const std::string owned(text);
  // The flag keeps escapes in the path as written: "%2F" does not become a "/" that would split it
  // differently.
  UriPtr uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return std::nullopt;
  const std::string scheme = base::asciiLower(g_uri_get_scheme(uri.get()));
  const char* rawHost = g_uri_get_host(uri.get());
  if ((scheme != "http" && scheme != "https") || !rawHost || !*rawHost) return std::nullopt;
  const std::string host = base::asciiLower(rawHost);
  // A port of -1, GLib's answer when the URL names none, is left out of the joined text.
  glib::CharPtr joined(g_uri_join(G_URI_FLAGS_ENCODED, scheme.c_str(),
                                  g_uri_get_userinfo(uri.get()), host.c_str(),
                                  g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                                  g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
  // Parts GLib decoded on its own (the host) are checked again as joined.
  if (!joined || !isUrlText(joined.get())) return std::nullopt;
  return std::string(joined.get());
}

}  // namespace cabinet::webview
