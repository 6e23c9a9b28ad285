/*
 * Accepts IPv4 loopback connections without blocking, hands those of the process's own user to a
 * callback, and keeps a table of them to bound their number. The readable source and the retry
 * timer both lead to acceptPending(), which drains the kernel's queue through admit(). That checks
 * the owner, makes room, then records the socket under its peer's address and port, the key by
 * which busy(), idle() and shut() find it again. An entry leaves the table when its GSocket is
 * disposed of, not when it is shut down. The mutex guards the table and the use counter, while the
 * two sources belong to the context's thread.
 */
#include "app_listener.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace cabinet::origin {
namespace {

// Long enough not to spin while another part of the process holds every
// descriptor, short enough that a page waiting for a file hardly notices.
constexpr guint kRetryMs = 50;

// Stops a source from running again and lets it go.
void destroySource(GSource*& source) {
  // Nulling the caller's pointer makes a second call harmless. The unref drops the listener's own
  // reference; the context holds another, which the destroy ends.
  if (!source) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

std::uint64_t peerKey(const sockaddr_in& address) {
  return (std::uint64_t{ntohl(address.sin_addr.s_addr)} << 16) | ntohs(address.sin_port);
}

std::uint64_t peerKey(GSocketAddress* remote) {
  sockaddr_in address{};
  // A missing address, or one too large for sockaddr_in such as IPv6, gives 0. A connected TCP
  // peer has a nonzero port, so 0 matches no entry.
  if (!remote || !g_socket_address_to_native(remote, &address, sizeof address, nullptr)) return 0;
  return peerKey(address);
}

std::string bindFailure(int port, int error) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  switch (error) {
    case EADDRINUSE:
      return "port " + std::to_string(port) +
             " is in use by another program (start the game with --port to choose another)";
    case EACCES:
      return "no permission to listen on port " + std::to_string(port);
    case EADDRNOTAVAIL:
      return "the address 127.0.0.1 is not available on this machine";
    default:
      return "cannot listen on " + where + ": " + std::strerror(error);
  }
}

}  // namespace

Result<std::unique_ptr<AppListener>> AppListener::open(int port, std::size_t maxConnections,
                                                       GMainContext* context, Admit admit) {
  auto owners = PeerOwnerLookup::open();
  if (!owners) return owners.error();
  base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  // As every server does: a port whose last connections linger in TIME_WAIT
  // can be had again at once.
  const int yes = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail(bindFailure(port, errno));
  if (::listen(socket.get(), SOMAXCONN) != 0)
    return fail("cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno));
  // With port 0 the kernel picks one at bind, so the real port is read back here.
  socklen_t length = sizeof address;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail(std::string("cannot tell the server's port: ") + std::strerror(errno));
  std::unique_ptr<AppListener> listener(new AppListener(std::move(socket), ntohs(address.sin_port),
                                                        maxConnections, context, std::move(admit),
                                                        std::move(owners.value())));
  // Must be set before watch(), which accepts at once: the owner lookup needs the listener's own
  // address.
  listener->local_ = address;
  listener->watch();
  return listener;
}

AppListener::AppListener(base::UniqueFd socket, int port, std::size_t maxConnections,
                         GMainContext* context, Admit admit, PeerOwnerLookup owners)
    : socket_(std::move(socket)),
      port_(port),
      maxConnections_(maxConnections),
      context_(context),
      admit_(std::move(admit)),
      owners_(std::move(owners)) {}

AppListener::~AppListener() {
  // Both sources carry a bare `this`, so they must be gone before the members are.
  pause();
  std::lock_guard lock(mutex_);
  // Sockets may outlive the listener; without this their weak notify would call into a destroyed
  // object.
  for (const auto& [socket, connection] : connections_)
    g_object_weak_unref(G_OBJECT(socket), &AppListener::onSocketGone, this);
}

void AppListener::watch() {
  // Does nothing while already watching; otherwise it replaces a pending retry, so the two sources
  // are not active together.
  if (watch_) return;
  destroySource(retry_);
  watch_ = g_unix_fd_source_new(socket_.get(), G_IO_IN);
  g_source_set_callback(watch_, G_SOURCE_FUNC(&AppListener::onReadable), this, nullptr);
  g_source_attach(watch_, context_);
  // Whatever waited while the watch was off is taken now.
  acceptPending();
}

void AppListener::pause() {
  destroySource(watch_);
  destroySource(retry_);
}

gboolean AppListener::onReadable(gint, GIOCondition, gpointer self) {
  static_cast<AppListener*>(self)->acceptPending();
  return G_SOURCE_CONTINUE;
}

void AppListener::acceptPending() {
  // pause() nulls watch_, which also ends this loop.
  while (watch_) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    base::UniqueFd connection(::accept4(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                        SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection) {
      admit(std::move(connection));
      continue;
    }
    const int error = errno;
    // These concern one interrupted call or one failed connection, not the listening socket, so
    // the next in the queue is tried.
    if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      // Level-triggered: watching on would spin. Back when a descriptor is.
      pause();
      retry_ = g_timeout_source_new(kRetryMs);
      g_source_set_callback(
          retry_,
          [](gpointer self) {
            // The context still holds the running source, so dropping our reference here is fine.
            // The pointer is cleared before watch(), which would otherwise release it a second
            // time and may itself set a new timer.
            auto* listener = static_cast<AppListener*>(self);
            g_source_unref(listener->retry_);
            listener->retry_ = nullptr;
            listener->watch();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
      g_source_attach(retry_, context_);
    }
    return;  // EAGAIN, or paused
  }
}

// Owns the descriptor until a GSocket takes it: each early return closes the connection through
// UniqueFd.
void AppListener::admit(base::UniqueFd connection) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(connection.get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sin_family != AF_INET)
    return;
  // Only the player: a failed lookup refuses as surely as another owner.
  auto owner = owners_.ownerOf(peer, local_);
  if (!owner || *owner != ::geteuid()) return;
  // Asked only after the owner check, so another user's connection cannot push out one of the
  // player's.
  if (!makeRoom()) return;

  // On failure the descriptor stays ours, hence the release only after the null check.
  GSocket* socket = g_socket_new_from_fd(connection.get(), nullptr);
  if (!socket) return;
  connection.release();  // the GSocket owns it now
  g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the callback runs, so that a busy() or shut() from there on finds the entry.
    connections_[socket] = Connection{.peer = peerKey(peer), .lastUse = ++uses_};
  }
  g_object_weak_ref(G_OBJECT(socket), &AppListener::onSocketGone, this);
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  g_object_unref(socket);  // held by the stream
  // The callback must take its own reference to keep the stream; otherwise the unref below ends
  // the connection.
  admit_(stream);
  g_object_unref(stream);
}

// Counts connections not yet closing and, at the limit, shuts the idle one with the smallest
// lastUse. With a limit of 2, a busy entry of use 1 and an idle one of use 2, the second goes. Its
// entry remains, marked closing and uncounted, so the table can briefly exceed the limit.
bool AppListener::makeRoom() {
  std::lock_guard lock(mutex_);
  std::size_t open = 0;
  GSocket* oldest = nullptr;
  std::uint64_t oldestUse = UINT64_MAX;
  for (auto& [socket, connection] : connections_) {
    if (connection.closing) continue;
    ++open;
    if (!connection.busy && connection.lastUse < oldestUse) {
      oldest = socket;
      oldestUse = connection.lastUse;
    }
  }
  if (open < maxConnections_) return true;
  if (!oldest) return false;  // every one is answering a request: refuse the new one
  connections_[oldest].closing = true;
  // The library sees its end and lets the connection go.
  g_socket_shutdown(oldest, TRUE, TRUE, nullptr);
  return true;
}

void AppListener::onSocketGone(gpointer self, GObject* socket) {
  auto* listener = static_cast<AppListener*>(self);
  {
    // Released before watch() below, which can reach admit() and lock the same mutex again.
    // Disposal waits here too, so a socket found in the table stays valid while another thread
    // holds the lock.
    std::lock_guard lock(listener->mutex_);
    listener->connections_.erase(reinterpret_cast<GSocket*>(socket));
  }
  // A descriptor came back: if accepting paused for want of one, go on. Only
  // on the listener's thread; elsewhere the retry timer takes it up.
  if (g_main_context_is_owner(listener->context_) && !listener->watch_ && listener->retry_)
    listener->watch();
}

// The caller must hold the mutex, and keep it while using the result, since another thread's weak
// notify may erase the entry. Null when no entry has this peer.
AppListener::Connection* AppListener::find(GSocketAddress* remote, GSocket** socket) {
  const std::uint64_t key = peerKey(remote);
  for (auto& [candidate, connection] : connections_) {
    if (connection.peer == key) {
      if (socket) *socket = candidate;
      return &connection;
    }
  }
  return nullptr;
}

void AppListener::busy(GSocketAddress* remote) {
  std::lock_guard lock(mutex_);
  if (Connection* connection = find(remote)) connection->busy = true;
}

void AppListener::idle(GSocketAddress* remote) {
  std::lock_guard lock(mutex_);
  if (Connection* connection = find(remote)) {
    connection->busy = false;
    // Use is stamped at admission and at the end of a request, so "oldest" means idle the longest,
    // not connected the longest.
    connection->lastUse = ++uses_;
  }
}

void AppListener::shut(GSocketAddress* remote) {
  std::lock_guard lock(mutex_);
  GSocket* socket = nullptr;
  if (Connection* connection = find(remote, &socket)) {
    // Frees its place in makeRoom()'s count at once, before the socket itself is gone.
    connection->closing = true;
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  }
}

}  // namespace cabinet::origin
