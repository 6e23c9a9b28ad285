#include "cabinet/webview/webkit_cookie_store.h"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "cabinet/base/object_ptr.h"

namespace cabinet::webview {
namespace {

struct PendingCookies {
  glib::ObjectPtr<WebKitNetworkSession> session;
  std::string url;
  std::vector<std::string> headers;
};

gboolean addCookies(gpointer data) {
  auto* pending = static_cast<PendingCookies*>(data);
  glib::Handle<GUri, g_uri_unref> origin(
      g_uri_parse(pending->url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!origin) return G_SOURCE_REMOVE;
  WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(pending->session.get());
  for (const std::string& header : pending->headers) {
    // With the origin given, a cookie for another domain is refused here.
    glib::Handle<SoupCookie, soup_cookie_free> cookie(
        soup_cookie_parse(header.c_str(), origin.get()));
    if (!cookie) continue;
    // A cookie with neither name nor value is to be ignored.
    if (!*soup_cookie_get_name(cookie.get()) && !*soup_cookie_get_value(cookie.get())) continue;
    webkit_cookie_manager_add_cookie(manager, cookie.get(), nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

class WebKitCookieStore final : public bridge::CookieStore {
 public:
  explicit WebKitCookieStore(WebKitNetworkSession* session)
      : session_(glib::ObjectPtr<WebKitNetworkSession>::ref(session)) {}

  void storeResponseCookies(const std::string& url,
                            const std::vector<std::string>& setCookieHeaders) override {
    if (setCookieHeaders.empty()) return;
    auto* pending = new PendingCookies{session_, url, setCookieHeaders};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &addCookies, pending,
                               [](gpointer data) { delete static_cast<PendingCookies*>(data); });
  }

 private:
  glib::ObjectPtr<WebKitNetworkSession> session_;
};

}  // namespace

std::shared_ptr<bridge::CookieStore> makeWebKitCookieStore(WebKitNetworkSession* session) {
  return std::make_shared<WebKitCookieStore>(session);
}

}  // namespace cabinet::webview
