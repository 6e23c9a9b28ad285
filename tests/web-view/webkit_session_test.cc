/*
 * Exercises cookie storage and the data folders against real WebKit network sessions. Cookies go
 * in through the bridge's CookieStore and are read back through WebKit's own cookie manager, so
 * the test sees what the session holds. Both sides finish their work on the main context, which
 * has no running loop here: the helpers turn it by hand, and a store must be followed by drain()
 * before the cookies are read.
 */
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/network_session.h"
#include "cabinet/webview/webkit_cookie_store.h"

namespace cabinet::webview {
namespace {

namespace fs = std::filesystem;

// The cookies the manager holds for `url`, as "name=value".
std::set<std::string> cookiesFor(WebKitNetworkSession* session, const char* url) {
  // Lives on this function's stack while the callback writes to it, so the function must not
  // return before done is set.
  struct Result {
    std::set<std::string> cookies;
    bool done = false;
  } result;
  webkit_cookie_manager_get_cookies(
      webkit_network_session_get_cookie_manager(session), url, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        // The error is not asked for, so a failed read gives the same empty set as a jar without
        // cookies.
        GList* list =
            webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), async, nullptr);
        for (GList* item = list; item; item = item->next) {
          auto* cookie = static_cast<SoupCookie*>(item->data);
          out->cookies.insert(std::string(soup_cookie_get_name(cookie)) + "=" +
                              soup_cookie_get_value(cookie));
        }
        // The caller owns both the list and its cookies; the names and values were copied into the
        // set above.
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        out->done = true;
      },
      &result);
  while (!result.done) g_main_context_iteration(nullptr, TRUE);
  return result.cookies;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  // A missing file gives 0, which matches none of the modes expected below. A symbolic link is
  // judged itself, not its target.
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Lets queued main-thread work run.
void drain() {
  // Never blocks, so it returns even with nothing queued, but it does not wait for work that is
  // not ready yet.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

class WebKitSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp() replaces the X characters in place.
    char pattern[] = "/tmp/cabinet-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    configuration_.dataDir = pattern;
  }
  void TearDown() override { fs::remove_all(configuration_.dataDir); }

  bridge::InstanceConfiguration configuration_;
};

TEST_F(WebKitSessionTest, CookiesFromAnyThreadReachTheSession) {
  auto session =
      glib::ObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  std::shared_ptr<bridge::CookieStore> store = makeWebKitCookieStore(session.get());
  // The join makes sure the store call has returned before drain() runs what it left for the main
  // thread.
  std::thread([&] {
    store->storeResponseCookies(
        "https://game.example/login",
        {"session=abc; Path=/; Secure", "theme=dark", "stolen=1; Domain=other.example"});
  }).join();
  drain();
  // The cookie with Domain=other.example must be missing here and under its own host below: a
  // response may not set cookies for an unrelated site.
  EXPECT_EQ(cookiesFor(session.get(), "https://game.example/"),
            (std::set<std::string>{"session=abc", "theme=dark"}));
  EXPECT_TRUE(cookiesFor(session.get(), "https://other.example/").empty());
}

TEST_F(WebKitSessionTest, BadUrlsAndHeadersStoreNothing) {
  auto session =
      glib::ObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  std::shared_ptr<bridge::CookieStore> store = makeWebKitCookieStore(session.get());
  store->storeResponseCookies("not a url", {"a=1"});
  // One empty header and one with neither name nor value; the URL is good, so only the headers can
  // be at fault.
  store->storeResponseCookies("https://game.example/", {"", "=;"});
  store->storeResponseCookies("https://game.example/", {});
  drain();
  EXPECT_EQ(cookiesFor(session.get(), "https://game.example/"), std::set<std::string>{});
}

TEST_F(WebKitSessionTest, WebsiteDataLivesInWebKitBesideTheFolders) {
  auto session = createNetworkSession(configuration_);
  WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(session.get());
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_data_directory(data)),
            configuration_.dataDir / "WebKit" / "Data");
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_cache_directory(data)),
            configuration_.dataDir / "WebKit" / "Cache");
}

// The inner scope releases the first session before the second opens the same folder. Max-Age
// matters: a cookie without a lifetime ends with its session and would not be kept on disk.
TEST_F(WebKitSessionTest, CookiesSurviveANewSessionInPrivateFiles) {
  {
    auto session = createNetworkSession(configuration_);
    makeWebKitCookieStore(session.get())
        ->storeResponseCookies("https://game.example/", {"kept=yes; Max-Age=3600"});
    drain();
    ASSERT_EQ(cookiesFor(session.get(), "https://game.example/"),
              std::set<std::string>{"kept=yes"});
  }
  auto again = createNetworkSession(configuration_);
  // Nothing was stored through this session, so the cookie can only have come from the data
  // folder.
  EXPECT_EQ(cookiesFor(again.get(), "https://game.example/"), std::set<std::string>{"kept=yes"});
  const fs::path jar = configuration_.dataDir / "WebKit" / "Data" / "cookies.sqlite";
  ASSERT_GT(fs::file_size(jar), 0u);
  // Compared as a whole, so any permission for group or others fails, and so does a missing one
  // for the owner.
  EXPECT_EQ(modeOf(jar), 0600u);
  for (const fs::path& folder :
       {configuration_.dataDir / "WebKit", configuration_.dataDir / "WebKit" / "Data",
        configuration_.dataDir / "WebKit" / "Cache"})
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
}

}  // namespace
}  // namespace cabinet::webview
