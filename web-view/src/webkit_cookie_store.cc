#include "cabinet/webview/webkit_cookie_store.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

#include "cabinet/base/main_thread.h"
#include "cabinet/base/object_ptr.h"

namespace cabinet::webview {
namespace {

struct PendingCookies {
  glib::ObjectPtr<WebKitNetworkSession> session;
  std::string url;
  std::vector<std::string> headers;
};

void addCookies(const PendingCookies* pending) {
  base::checkMainThread("addCookies");
  glib::Handle<GUri, g_uri_unref> origin(
      g_uri_parse(pending->url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!origin) return;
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
}

class WebKitCookieStore final : public bridge::CookieStore {
 public:
  explicit WebKitCookieStore(WebKitNetworkSession* session)
      : session_(glib::ObjectPtr<WebKitNetworkSession>::ref(session)) {}

  // The download engine's thread may drop the store last: the session goes on
  // the main thread.
  ~WebKitCookieStore() override {
    base::runOnMainThread([session = session_.release()] {
      if (session) g_object_unref(session);
    });
  }

  void storeResponseCookies(const std::string& url,
                            const std::vector<std::string>& setCookieHeaders) override {
    if (setCookieHeaders.empty()) return;
    // Plain data across, and a reference (atomic) that the main thread lets go.
    base::runOnMainThread([pending = std::make_shared<PendingCookies>(PendingCookies{
                               session_, url, setCookieHeaders})] { addCookies(pending.get()); });
  }

 private:
  glib::ObjectPtr<WebKitNetworkSession> session_;
};

}  // namespace

std::shared_ptr<bridge::CookieStore> makeWebKitCookieStore(WebKitNetworkSession* session) {
  return std::make_shared<WebKitCookieStore>(session);
}

}  // namespace cabinet::webview
