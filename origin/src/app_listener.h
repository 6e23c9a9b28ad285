#pragma once

#include <gio/gio.h>
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "cabinet/base/result.h"
#include "cabinet/base/unique_fd.h"
#include "cabinet/origin/peer_owner.h"

namespace cabinet::origin {

// The app server's listening socket on 127.0.0.1, accepted by hand rather
// than by the HTTP library, which reads a connection as soon as it has it and
// stops accepting for good after one failed accept. Here:
// - a connection whose other end belongs to another user is closed before a
//   byte of it is read, and so is one whose owner the kernel cannot tell;
// - at most `maxConnections` are open: beyond, the oldest idle one is closed
//   for the new one, or the new one when none is idle;
// - out of descriptors, accepting pauses and starts again as soon as one of
//   ours closes, or after a short wait for those of others.
// Lives on the server's thread, in its main context.
class AppListener {
 public:
  using Admit = std::function<void(GSocketConnection*)>;

  static Result<std::unique_ptr<AppListener>> open(int port, std::size_t maxConnections,
                                                   GMainContext* context, Admit admit);
  ~AppListener();
  AppListener(const AppListener&) = delete;
  AppListener& operator=(const AppListener&) = delete;

  int port() const { return port_; }

  // A request on the connection from `remote` is being answered / is done.
  void busy(GSocketAddress* remote);
  void idle(GSocketAddress* remote);
  // Ends the connection from `remote` at once, both ways.
  void shut(GSocketAddress* remote);

 private:
  struct Connection {
    std::uint64_t peer = 0;     // address and port
    std::uint64_t lastUse = 0;  // order of use, for "oldest idle"
    bool busy = false;
    bool closing = false;
  };

  AppListener(base::UniqueFd socket, int port, std::size_t maxConnections, GMainContext* context,
              Admit admit, PeerOwnerLookup owners);
  static gboolean onReadable(gint fd, GIOCondition, gpointer self);
  static void onSocketGone(gpointer self, GObject* socket);
  void watch();
  void pause();
  void acceptPending();
  void admit(base::UniqueFd connection);
  bool makeRoom();
  Connection* find(GSocketAddress* remote, GSocket** socket = nullptr);

  base::UniqueFd socket_;
  int port_;
  std::size_t maxConnections_;
  GMainContext* context_;
  Admit admit_;
  PeerOwnerLookup owners_;
  sockaddr_in local_{};
  GSource* watch_ = nullptr;  // null while paused
  GSource* retry_ = nullptr;
  std::uint64_t uses_ = 0;
  // Weakly held. A connection's last reference can go on another thread (the
  // weak notify runs there), so the table is guarded; everything else is the
  // listener thread's own.
  std::mutex mutex_;
  std::unordered_map<GSocket*, Connection> connections_;
};

}  // namespace cabinet::origin
