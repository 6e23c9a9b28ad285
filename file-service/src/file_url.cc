/*
 * Converts between file-system paths and URL texts through GLib. Parsing keeps the path's escapes,
 * so normalising a URL does not change which item it names, and decoding is a separate last step
 * that yields the path for system calls. Failures come back as an empty optional or an empty
 * string.
 */
#include "file_url.h"

#include <glib.h>

#include "cabinet/base/object_ptr.h"

namespace cabinet::files {
namespace {

using UriPtr = glib::Handle<GUri, g_uri_unref>;

// The flag keeps "%2F" apart from a real "/": decoded this early, "a%2Fb" would turn into two
// components.
UriPtr parseEncoded(const std::string& text) {
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

}  // namespace

std::optional<std::string> fileUrlOfPath(const std::string& absolutePath) {
  glib::CharPtr uri(g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

std::optional<std::string> parseUrlWithScheme(std::string_view text) {
  const std::string owned(text);
  glib::CharPtr scheme(g_uri_parse_scheme(owned.c_str()));
  if (!scheme) return std::nullopt;
  UriPtr uri = parseEncoded(owned);
  if (!uri) return std::nullopt;
  // A path that starts "//" once its dots are gone ("x:/.//a") cannot be
  // written back without a host: GLib gives no text for it.
  const std::string_view path = g_uri_get_path(uri.get());
  if (g_uri_get_host(uri.get()) == nullptr && path.starts_with("//")) return std::nullopt;
  glib::CharPtr normalised(g_uri_to_string(uri.get()));
  if (!normalised) return std::nullopt;
  return std::string(normalised.get());
}

std::optional<std::size_t> schemeLength(const std::string& text) {
  glib::CharPtr scheme(g_uri_parse_scheme(text.c_str()));
  if (!scheme) return std::nullopt;
  return std::string_view(scheme.get()).size();
}

std::string decodedPathOfUrl(const std::string& urlText) {
  UriPtr uri = parseEncoded(urlText);
  if (!uri) return {};
  // GLib returns null for an escaped NUL ("%00"), which gives an empty path instead of one cut
  // short.
  glib::CharPtr path(g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr));
  if (!path) return {};
  std::string decoded(path.get());
  while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  return decoded;
}

}  // namespace cabinet::files
