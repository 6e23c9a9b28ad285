#include "cabinet/webview/network_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cabinet/base/storage_container.h"

namespace cabinet::webview {
namespace {

// The engine's network process creates its files with the shell's umask:
// what it writes stays private because its folders are 0700.
void makePrivateFolder(const std::filesystem::path& folder) {
  g_mkdir_with_parents(folder.c_str(), 0700);
}

// SQLite takes an empty file for an empty database and gives its journal the
// database's mode, so a jar made here keeps every cookie file 0600.
void makePrivateFile(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  fchmod(fd, 0600);
  close(fd);
}

}  // namespace

glib::ObjectPtr<WebKitNetworkSession> createNetworkSession(
    const bridge::InstanceConfiguration& configuration) {
  const base::StorageContainer container(configuration.dataDir);
  makePrivateFolder(container.websiteData());
  makePrivateFolder(container.webData());
  makePrivateFolder(container.webCache());
  const std::string dataDir = container.webData().string();
  const std::string cacheDir = container.webCache().string();
  auto session = glib::ObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(dataDir.c_str(), cacheDir.c_str()));
  const auto cookies = container.webData() / "cookies.sqlite";
  makePrivateFile(cookies);
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(session.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace cabinet::webview
