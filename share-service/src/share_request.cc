/*
 * Builds a share request from a call's arguments and converts between URL strings and local paths.
 * Each URL passes through parseShareUrl before it becomes an item.
 */
#include "cabinet/share/share_request.h"

#include <glib.h>

#include "cabinet/base/object_ptr.h"

namespace cabinet::share {

using UriPtr = glib::Handle<GUri, g_uri_unref>;

std::optional<std::string> parseShareUrl(std::string_view text) {
  // GUri takes a C string: an embedded NUL would cut the text short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // A string_view need not end in NUL, so GLib gets a copy that does.
  std::string owned(text);
  UriPtr uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return std::nullopt;
  glib::CharPtr normal(g_uri_to_string(uri.get()));
  return std::string(normal.get());
}

ShareRequest assembleShareRequest(const bridge::Call& call) {
  ShareRequest request;
  if (auto text = call.getString("text")) request.items.push_back(ShareItem::text(*text));
  if (auto url = call.getString("url")) {
    if (auto parsed = parseShareUrl(*url)) request.items.push_back(ShareItem::url(*parsed));
  }
  // The title becomes the subject, not an item: a call with only a title yields an empty item
  // list.
  request.subject = call.getString("title");
  if (const bridge::Json* files = call.getArray("files")) {
    for (const bridge::Json& entry : *files) {
      if (!entry.is_string()) continue;
      if (auto parsed = parseShareUrl(entry.get_ref<const std::string&>()))
        request.items.push_back(ShareItem::url(*parsed));
    }
  }
  return request;
}

std::optional<std::string> localPathOfUrl(std::string_view url) {
  std::string owned(url);
  char* host = nullptr;
  glib::CharPtr path(g_filename_from_uri(owned.c_str(), &host, nullptr));
  glib::CharPtr hostName(host);
  // A file on another host is not the local file of the same path.
  if (!path || (host && std::string_view(host) != "localhost")) return std::nullopt;
  return std::string(path.get());
}

}  // namespace cabinet::share
