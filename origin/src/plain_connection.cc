#include "plain_connection.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "cabinet/base/object_ptr.h"
#include "cabinet/base/unique_fd.h"
#include "plain_request.h"

namespace cabinet::origin {
namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::uint64_t kMaxBody = 1024 * 1024;
// As the library's path waits (app_server.cc): this often, as many times as the server says.
constexpr guint kOutOfResourcesRetryMs = 50;

}  // namespace

class PlainConnection {
 public:
  PlainConnection(GSocketConnection* stream, GMainContext* context, PlainConnections& owner)
      : owner_(owner),
        serving_(owner.serving_),
        stream_(G_SOCKET_CONNECTION(g_object_ref(stream))),
        fd_(g_socket_get_fd(g_socket_connection_get_socket(stream))),
        remote_(glib::ObjectPtr<GSocketAddress>::adopt(
            g_socket_connection_get_remote_address(stream, nullptr))) {
    static GSourceFuncs funcs = {nullptr, nullptr, &PlainConnection::dispatch,
                                 nullptr, nullptr, nullptr};
    source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
    source_->connection = this;
    tag_ = g_source_add_unix_fd(&source_->base, fd_, G_IO_IN);
    // A source GLib may not re-enter has its descriptor taken out of the
    // poll set and put back around every dispatch, each time waking the
    // loop through its eventfd; nothing here runs a loop of its own.
    g_source_set_can_recurse(&source_->base, TRUE);
    g_source_attach(&source_->base, context);
  }
  ~PlainConnection() {
    if (retry_) {
      g_source_destroy(retry_);
      g_source_unref(retry_);
    }
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
    if (stream_) {
      g_io_stream_close(G_IO_STREAM(stream_), nullptr, nullptr);
      g_object_unref(stream_);
    }
  }

 private:
  struct Source {
    GSource base;
    PlainConnection* connection;
  };

  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    auto* self = reinterpret_cast<Source*>(source)->connection;
    if (!self->step()) {
      self->owner_.live_.erase(self);
      delete self;
    }
    return G_SOURCE_CONTINUE;
  }

  // False once the connection is done with (closed or handed off).
  bool step() {
    if (retry_) {
      // Waiting: only the client's leaving is news (the poll reports it unasked).
      const GIOCondition seen = g_source_query_unix_fd(&source_->base, tag_);
      return !(seen & (G_IO_HUP | G_IO_ERR));
    }
    if (!pending_.empty()) return flush();
    char head[kMaxHead];
    const ssize_t n = ::recv(fd_, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    auto request = parsePlainRequest({head, static_cast<std::size_t>(n)}, serving_.host);
    if (!request) return handOff();
    ContentResponse response = serving_.handler->handle({.method = request->method,
                                                         .path = request->path,
                                                         .range = request->range,
                                                         .acceptEncoding = request->acceptEncoding,
                                                         .query = request->query});
    if (response.kind == AnswerKind::Busy && ++waits_ < serving_.outOfResourcesRetries) {
      waitForDescriptors();
      return true;
    }
    waits_ = 0;
    if (response.kind == AnswerKind::Decoded || response.length > kMaxBody) return handOff();
    serving_.listener->busy(remote_.get());
    close_ = request->close;
    // The head is taken off the socket only now: a handed-off one is read again.
    if (::recv(fd_, head, request->headLength, MSG_DONTWAIT) !=
        static_cast<ssize_t>(request->headLength))
      return false;
    pending_ = plainAnswerHead(response);
    if (response.file) {
      // The body goes from the page cache to the socket by sendfile: no copy here.
      body_ = std::move(response.file);
      bodyOffset_ = static_cast<off_t>(response.offset);
      bodyLeft_ = response.length;
    } else if (request->method != "HEAD") {
      pending_ += response.text;
    }
    return flush();
  }

  bool flush() {
    while (sent_ < pending_.size()) {
      const int more = bodyLeft_ > 0 ? MSG_MORE : 0;
      const ssize_t n = ::send(fd_, pending_.data() + sent_, pending_.size() - sent_,
                               MSG_NOSIGNAL | MSG_DONTWAIT | more);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        watch(G_IO_OUT);
        return true;
      }
      if (n <= 0) return false;
      sent_ += static_cast<std::size_t>(n);
    }
    while (bodyLeft_ > 0) {
      const ssize_t n = ::sendfile(fd_, body_.get(), &bodyOffset_, bodyLeft_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        watch(G_IO_OUT);
        return true;
      }
      // The file shrank or failed under us: the promised length cannot be met.
      if (n <= 0) return false;
      bodyLeft_ -= static_cast<std::uint64_t>(n);
    }
    body_ = {};
    pending_.clear();
    sent_ = 0;
    watch(G_IO_IN);
    serving_.listener->idle(remote_.get());
    if (close_) {
      ::shutdown(fd_, SHUT_WR);
      return false;
    }
    return true;
  }

  // Changing what the source waits for wakes its loop: only when it changes.
  void watch(GIOCondition events) {
    if (events == watching_) return;
    watching_ = events;
    g_source_modify_unix_fd(&source_->base, tag_, events);
  }

  // The file is there but no descriptor is: asked again shortly, as the
  // library's path does, and answered 503 once that has gone on too long.
  void waitForDescriptors() {
    watch(GIOCondition(0));
    retry_ = g_timeout_source_new(kOutOfResourcesRetryMs);
    g_source_set_callback(
        retry_,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<PlainConnection*>(data);
          g_source_unref(std::exchange(self->retry_, nullptr));
          self->watch(G_IO_IN);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(retry_, g_source_get_context(&source_->base));
  }

  bool handOff() {
    GSocketConnection* stream = std::exchange(stream_, nullptr);
    serving_.handOff(stream);
    g_object_unref(stream);
    return false;
  }

  PlainConnections& owner_;
  const PlainServing& serving_;
  GSocketConnection* stream_;  // held; null once handed off
  int fd_;
  glib::ObjectPtr<GSocketAddress> remote_;
  Source* source_ = nullptr;
  gpointer tag_ = nullptr;
  GIOCondition watching_ = G_IO_IN;
  GSource* retry_ = nullptr;  // while waiting for descriptors
  int waits_ = 0;
  std::string pending_;  // the answer being sent
  std::size_t sent_ = 0;
  base::UniqueFd body_;  // the file whose bytes follow the head
  off_t bodyOffset_ = 0;
  std::uint64_t bodyLeft_ = 0;
  bool close_ = false;
};

PlainConnections::~PlainConnections() {
  for (PlainConnection* connection : live_) delete connection;
}

void PlainConnections::serve(GSocketConnection* stream, GMainContext* context) {
  live_.insert(new PlainConnection(stream, context, *this));
}

}  // namespace cabinet::origin
