/*
 * Opens a WebKit session whose website data, HTTP cache and cookie database all lie under
 * webDataDir().
 */
#include "network_session.h"

#include <string>

namespace cabinet::bridge {

glib::ObjectPtr<WebKitNetworkSession> createNetworkSession(
    const InstanceConfiguration& configuration) {
  const std::string dataDir = configuration.webDataDir().string();
  const std::string cacheDir = (configuration.webDataDir() / "Cache").string();
  auto session = glib::ObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(dataDir.c_str(), cacheDir.c_str()));
  const std::string cookies = (configuration.webDataDir() / "cookies.sqlite").string();
  // A data directory alone does not make cookies persistent; without this call they would be lost
  // with the session.
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(session.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace cabinet::bridge
