#include "cabinet/origin/app_server.h"

#include <libsoup/soup.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app_listener.h"
#include "cabinet/base/fd_io.h"
#include "cabinet/base/object_ptr.h"
#include "cabinet/origin/content_handler.h"
#include "plain_connection.h"
#include "plain_request.h"
#include "request_head.h"

namespace cabinet::origin {
namespace {

// Few wake-ups per megabyte, little held for a stalled reader.
constexpr std::size_t kChunkSize = 512 * 1024;

// A request that found the process out of descriptors waits for some to come
// back (as accepting does) rather than failing a file that is there: tried
// again this often, for up to Options::descriptorWaitMs, then answered 503.
constexpr guint kOutOfResourcesRetryMs = 50;

// The rest of a file response, fed to the message a chunk at a time; through
// a decoder when the client cannot decode the stored encoding itself.
struct FileBody {
  base::UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;
  std::unique_ptr<StreamDecoder> decoder;
  AppListener* listener = nullptr;
  std::string pending;  // the decoder's next piece of input
};

// The promised body cannot be sent: ending the connection tells the client,
// where sending wrong bytes would not.
void abandon(SoupServerMessage* message, AppListener* listener) {
  // Shut first: what the library still holds to send must not end the body.
  listener->shut(soup_server_message_get_remote_address(message));
  GIOStream* connection = soup_server_message_steal_connection(message);
  if (connection) {
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
}

// The size of the body's next piece: a chunk, or what is left.
std::size_t nextPieceSize(const FileBody* body) {
  return body->remaining < kChunkSize ? static_cast<std::size_t>(body->remaining) : kChunkSize;
}

// Reads the body's next piece into `into`, which holds nextPieceSize() bytes;
// 0 at the end or on a read failure.
std::size_t readNext(FileBody* body, char* into) {
  const std::size_t want = nextPieceSize(body);
  if (want == 0) return 0;
  // What was read before a failure still goes out; the next read reports it.
  const base::FdTransfer got =
      base::readFull(body->file.get(), into, want, static_cast<off_t>(body->offset));
  body->offset += got.bytes;
  body->remaining -= got.bytes;
  return got.bytes;
}

enum class Piece { Data, End, Broken };

// The next decoded piece into `out`. Broken for a stream that is corrupt, cut
// short, followed by anything, or a file that cannot be read to its end.
Piece nextDecoded(FileBody* body, std::string& out) {
  for (;;) {
    switch (body->decoder->decode(out, kChunkSize)) {
      case StreamDecoder::Status::Produced:
        return Piece::Data;
      case StreamDecoder::Status::Finished:
        return Piece::End;
      case StreamDecoder::Status::Corrupt:
        return Piece::Broken;
      case StreamDecoder::Status::NeedsInput: {
        body->pending.resize(nextPieceSize(body));
        const std::size_t got = readNext(body, body->pending.data());
        if (got == 0) return Piece::Broken;
        body->decoder->supply({reinterpret_cast<const unsigned char*>(body->pending.data()), got},
                              body->remaining == 0);
        break;
      }
    }
  }
}

void appendDecoded(SoupServerMessage* message, FileBody* body, Piece piece,
                   const std::string& decoded) {
  SoupMessageBody* out = soup_server_message_get_response_body(message);
  switch (piece) {
    case Piece::Data:
      soup_message_body_append(out, SOUP_MEMORY_COPY, decoded.data(), decoded.size());
      return;
    case Piece::End:
      soup_message_body_complete(out);
      return;
    case Piece::Broken:
      abandon(message, body->listener);
      return;
  }
}

void appendNextChunk(SoupServerMessage* message, FileBody* body) {
  if (body->decoder) {
    std::string decoded;
    const Piece piece = nextDecoded(body, decoded);
    appendDecoded(message, body, piece, decoded);
    return;
  }
  SoupMessageBody* out = soup_server_message_get_response_body(message);
  if (body->remaining == 0) {
    soup_message_body_complete(out);
    return;
  }
  auto* buffer = static_cast<char*>(g_malloc(nextPieceSize(body)));
  const std::size_t got = readNext(body, buffer);
  if (got == 0) {
    // The file shrank or failed under us: the promised length cannot be met.
    g_free(buffer);
    abandon(message, body->listener);
    return;
  }
  soup_message_body_append_take(out, reinterpret_cast<guchar*>(buffer), got);
}

void onWroteChunk(SoupServerMessage* message, gpointer data) {
  appendNextChunk(message, static_cast<FileBody*>(data));
}

const char* header(SoupMessageHeaders* headers, const char* name) {
  const char* value = soup_message_headers_get_one(headers, name);
  return value ? value : "";
}

bool isHead(SoupServerMessage* message) {
  return g_ascii_strcasecmp(soup_server_message_get_method(message), "HEAD") == 0;
}

struct ServerState;

// One serving thread: its own main context and HTTP server. A connection is
// handed to one of them whole, once, so that none of its requests wakes
// another thread. The first also listens and admits connections.
struct Worker {
  explicit Worker(ServerState& impl) : impl(impl) {}
  ~Worker() {
    // What this thread did before (the other workers ended) is ordered before
    // what the worker does after its loop, through this flag rather than
    // only through GLib's own locks, which a thread checker cannot see.
    quitting.store(true, std::memory_order_release);
    // Quit from inside the loop: a quit that came before the loop ran would be lost.
    g_main_context_invoke(
        context.get(),
        [](gpointer data) {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop.get());
    if (thread.joinable()) thread.join();
    for (GSocketConnection* stream : incoming) g_object_unref(stream);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void serve(SoupServerMessage* message);
  ContentResponse answer(SoupServerMessage* message) const;
  void retryLater(SoupServerMessage* message);
  void checkHead(SoupServerMessage* message) const;
  // `close`: the connection ends after this answer, and the answer says so.
  void respond(SoupServerMessage* message, ContentResponse response, bool close = false) const;
  // On the worker's thread: its server made, `ready` told, served until quit.
  void run(std::promise<Result<>>& ready, const std::function<Result<>()>& listen);
  // On the listening thread: the connection served by this worker from now on.
  void take(GSocketConnection* stream);
  // On the worker's thread: the connections handed over since the last time.
  void acceptIncoming();
  void accept(GSocketConnection* stream);
  void acceptIntoLibrary(GSocketConnection* stream) const;

  ServerState& impl;
  // Connections given to this worker and not yet gone: counted by the
  // listening thread, the last of a connection's references may go anywhere,
  // even after the worker (so each connection holds the count).
  using Count = std::shared_ptr<std::atomic<int>>;
  Count connections = std::make_shared<std::atomic<int>>(0);
  std::atomic<bool> quitting{false};
  // Handed over by the listening thread, not yet taken in (each held). Our
  // own lock rather than only GLib's source queue, whose futex a thread
  // checker cannot see.
  std::mutex incomingMutex;
  std::vector<GSocketConnection*> incoming;
  glib::Handle<GMainContext, g_main_context_unref> context{g_main_context_new()};
  glib::Handle<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
  glib::ObjectPtr<SoupServer> server;       // the worker thread's
  std::unique_ptr<PlainConnections> plain;  // the worker thread's
  // Requests paused until descriptors come back; the worker thread's.
  std::unordered_set<GSource*> retries;
  std::thread thread;  // joined before the loop and context go
};

// What every worker shares: set before the first connection, read-only after.
struct ServerState {
  explicit ServerState(const AppServer::Options& options)
      : handler(options.webRoot, options.crossOriginIsolated),
        maxConnections(options.maxConnections),
        outOfResourcesRetries(std::max(1, options.descriptorWaitMs / int(kOutOfResourcesRetryMs))) {
  }
  ~ServerState() {
    // A connection handed to a worker as it goes would reach freed memory.
    {
      std::lock_guard lock(handing);
      closed = true;
    }
    // The listening one last: the others' connections are in its table.
    while (!workers.empty()) workers.pop_back();
  }

  // Its isolation may be turned on while it serves.
  ContentHandler handler;
  const std::size_t maxConnections;
  const int outOfResourcesRetries;
  int port = 0;
  std::string origin;                            // http://127.0.0.1:PORT
  std::string host;                              // 127.0.0.1:PORT, the only Host answered
  std::unique_ptr<AppListener> listener;         // made and ended on the first worker's thread
  std::vector<std::unique_ptr<Worker>> workers;  // the first listens
  // Held while a connection is handed to a worker; once closed, none is.
  std::mutex handing;
  bool closed = false;  // guarded by handing

  // The worker a new connection goes to: the one with the fewest, the
  // listening one first among equals, so that one connection at a time
  // (a connection per request) is served where it was accepted, without a
  // wake-up of another thread, and the engine's six kept-alive ones spread.
  Worker& leastBusy() const {
    Worker* best = workers.front().get();
    for (const auto& worker : workers) {
      if (*worker->connections < *best->connections) best = worker.get();
    }
    return *best;
  }
};

}  // namespace

struct AppServer::Impl : ServerState {
  using ServerState::ServerState;
};

namespace {

// Before the library reads a body or calls the handler: a head the HTTP rules
// refuse is answered here, and the handler never sees it.
void Worker::checkHead(SoupServerMessage* message) const {
  impl.listener->busy(soup_server_message_get_remote_address(message));
  if (soup_server_message_get_status(message) != 0) return;  // refused by the library itself
  auto refused = refuseRequestHead(soup_server_message_get_request_headers(message),
                                   soup_server_message_get_uri(message), impl.host);
  if (!refused) return;
  respond(message,
          impl.handler.textAnswer(refused->status, refused->reason, refused->reason + "\n"),
          refused->close);
}

ContentResponse Worker::answer(SoupServerMessage* message) const {
  SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(message);
  GUri* uri = soup_server_message_get_uri(message);
  // The path as sent (the server keeps raw paths): decoded once, by the content rules.
  const char* query = uri ? g_uri_get_query(uri) : nullptr;
  return impl.handler.handle({.method = soup_server_message_get_method(message),
                              .path = uri ? g_uri_get_path(uri) : "",
                              .range = header(requestHeaders, "Range"),
                              .acceptEncoding = header(requestHeaders, "Accept-Encoding"),
                              .query = query ? query : ""});
}

void Worker::serve(SoupServerMessage* message) {
  ContentResponse response = answer(message);
  if (response.kind == AnswerKind::Busy) {
    retryLater(message);
    return;
  }
  respond(message, std::move(response));
}

void Worker::retryLater(SoupServerMessage* message) {
  struct Retry {
    Worker* self;
    SoupServerMessage* message;  // held
    GSource* source;
    gulong disconnected;
    int left;
  };
  soup_server_message_pause(message);
  GSource* source = g_timeout_source_new(kOutOfResourcesRetryMs);
  auto* retry = new Retry{this, SOUP_SERVER_MESSAGE(g_object_ref(message)), source, 0,
                          impl.outOfResourcesRetries};
  // A client that leaves while its request waits takes the wait with it.
  retry->disconnected = g_signal_connect_swapped(
      message, "disconnected", G_CALLBACK(+[](Retry* retry) { g_source_destroy(retry->source); }),
      retry);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* retry = static_cast<Retry*>(data);
        ContentResponse response = retry->self->answer(retry->message);
        if (response.kind == AnswerKind::Busy && --retry->left > 0) return G_SOURCE_CONTINUE;
        retry->self->respond(retry->message, std::move(response));
        soup_server_message_unpause(retry->message);
        return G_SOURCE_REMOVE;
      },
      retry,
      [](gpointer data) {
        auto* retry = static_cast<Retry*>(data);
        retry->self->retries.erase(retry->source);
        g_signal_handler_disconnect(retry->message, retry->disconnected);
        g_object_unref(retry->message);
        delete retry;
      });
  retries.insert(source);
  g_source_attach(source, context.get());
  g_source_unref(source);  // held by the context until it is done or destroyed
}

void Worker::respond(SoupServerMessage* message, ContentResponse response, bool close) const {
  const bool head = isHead(message);
  std::unique_ptr<FileBody> fileBody;
  std::string firstPiece;
  Piece first = Piece::Data;
  if (response.file) {
    fileBody.reset(new FileBody{std::move(response.file),
                                response.offset,
                                response.length,
                                StreamDecoder::create(response.decode),
                                impl.listener.get(),
                                {}});
    // A stream broken from its start is answered 500 before any byte of it,
    // for HEAD as for GET.
    if (fileBody->decoder) {
      first = nextDecoded(fileBody.get(), firstPiece);
      if (first == Piece::Broken) {
        response = impl.handler.textAnswer(500, "Internal Server Error",
                                           "The stored file cannot be decoded\n");
        fileBody.reset();
      }
    }
  }

  soup_server_message_set_status(message, static_cast<guint>(response.status),
                                 response.reason.c_str());
  // The answer's fields as they stand (the library's own Date gives way to
  // the answer's). The library writes those it knows by name first, the
  // others after them, each group in this order.
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_clear(headers);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) {
      soup_message_headers_set_content_length(headers, g_ascii_strtoll(value.c_str(), nullptr, 10));
    } else if (g_ascii_strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
      // Said to HEAD too: the library would otherwise announce an empty body.
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    } else {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (close && g_ascii_strcasecmp(name.c_str(), "Date") == 0)
      soup_message_headers_append(headers, "Connection", "close");
  }

  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (!fileBody) {
    if (!response.text.empty() && !head) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, response.text.data(), response.text.size());
    }
    return;
  }
  if (head) return;
  soup_message_body_set_accumulate(body, FALSE);
  if (!fileBody->decoder && fileBody->remaining <= kChunkSize) {
    // Most of a game's files: read whole, handed over whole, and done with.
    auto* buffer = static_cast<char*>(g_malloc(nextPieceSize(fileBody.get())));
    const std::uint64_t wanted = fileBody->remaining;
    const std::size_t got = readNext(fileBody.get(), buffer);
    if (got != wanted) {
      // The file shrank or failed under us: the promised length cannot be met.
      g_free(buffer);
      if (got > 0 || wanted > 0) abandon(message, impl.listener.get());
      return;
    }
    if (got > 0)
      soup_message_body_append_take(body, reinterpret_cast<guchar*>(buffer), got);
    else
      g_free(buffer);
    soup_message_body_complete(body);
    return;
  }
  FileBody* raw = fileBody.release();
  g_object_set_data_full(G_OBJECT(message), "cabinet-file-body", raw,
                         [](gpointer data) { delete static_cast<FileBody*>(data); });
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(onWroteChunk), raw);
  if (raw->decoder) {
    appendDecoded(message, raw, first, firstPiece);
  } else {
    appendNextChunk(message, raw);
  }
}

void Worker::accept(GSocketConnection* stream) {
  // Made with the first connection: the listener and the host are known by then.
  if (!plain) {
    plain = std::make_unique<PlainConnections>(
        PlainServing{.handler = &impl.handler,
                     .host = impl.host,
                     .listener = impl.listener.get(),
                     .outOfResourcesRetries = impl.outOfResourcesRetries,
                     .handOff = [this](GSocketConnection* stream) { acceptIntoLibrary(stream); }});
  }
  plain->serve(stream, context.get());
}

void Worker::acceptIntoLibrary(GSocketConnection* stream) const {
  auto local = glib::ObjectPtr<GSocketAddress>::adopt(
      g_socket_connection_get_local_address(stream, nullptr));
  auto remote = glib::ObjectPtr<GSocketAddress>::adopt(
      g_socket_connection_get_remote_address(stream, nullptr));
  if (!local || !remote) return;
  (void)soup_server_accept_iostream(server.get(), G_IO_STREAM(stream), local.get(), remote.get(),
                                    nullptr);
}

void Worker::take(GSocketConnection* stream) {
  if (g_main_context_is_owner(context.get())) {
    accept(stream);
    return;
  }
  {
    std::lock_guard lock(incomingMutex);
    incoming.push_back(G_SOCKET_CONNECTION(g_object_ref(stream)));
  }
  // One wake-up of the worker per connection, none per request.
  g_main_context_invoke(
      context.get(),
      [](gpointer self) -> gboolean {
        static_cast<Worker*>(self)->acceptIncoming();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Worker::acceptIncoming() {
  std::vector<GSocketConnection*> arrived;
  {
    std::lock_guard lock(incomingMutex);
    arrived.swap(incoming);
  }
  for (GSocketConnection* stream : arrived) {
    accept(stream);
    g_object_unref(stream);
  }
}

void Worker::run(std::promise<Result<>>& ready, const std::function<Result<>()>& listen) {
  g_main_context_push_thread_default(context.get());
  // Raw paths: the path reaches the content rules as sent, and is decoded
  // there once; the library's own decoding would make "%25" a broken escape
  // and "%2520" a space.
  server = glib::ObjectPtr<SoupServer>::adopt(
      static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr)));
  soup_server_add_handler(
      server.get(), nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        static_cast<Worker*>(data)->serve(message);
      },
      this, nullptr);
  g_signal_connect(server.get(), "request-started",
                   G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer data) {
                     g_signal_connect_swapped(
                         message, "got-headers",
                         G_CALLBACK(+[](const Worker* self, SoupServerMessage* message) {
                           self->checkHead(message);
                         }),
                         data);
                   }),
                   this);
  auto onDone = +[](SoupServer*, SoupServerMessage* message, gpointer data) {
    static_cast<Worker*>(data)->impl.listener->idle(
        soup_server_message_get_remote_address(message));
  };
  g_signal_connect(server.get(), "request-finished", G_CALLBACK(onDone), this);
  g_signal_connect(server.get(), "request-aborted", G_CALLBACK(onDone), this);

  // The library keeps a connection alive only while the server has a
  // listener of its own. It gets one that never has anything to accept: one
  // end of a socket pair whose other end stays silent until the server stops.
  int pair[2] = {-1, -1};
  base::UniqueFd silentEnd;
  glib::ErrorPtr error;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
    silentEnd = base::UniqueFd(pair[1]);
    auto placeholder = glib::ObjectPtr<GSocket>::adopt(g_socket_new_from_fd(pair[0], error.out()));
    if (!placeholder) {
      ::close(pair[0]);
    } else if (!soup_server_listen_socket(server.get(), placeholder.get(),
                                          SoupServerListenOptions(0), error.out())) {
      placeholder.reset();
    }
  }
  Result<> listening = listen ? listen() : Result<>{};

  const bool serving = listening.ok();
  ready.set_value(std::move(listening));
  if (serving) g_main_loop_run(loop.get());
  (void)quitting.load(std::memory_order_acquire);
  plain.reset();
  // Waiting requests go before the server they belong to.
  while (!retries.empty()) g_source_destroy(*retries.begin());
  soup_server_disconnect(server.get());
  server.reset();
  if (listen) impl.listener.reset();
  g_main_context_pop_thread_default(context.get());
}

}  // namespace

AppServer::AppServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AppServer::~AppServer() = default;

int AppServer::port() const {
  return impl_->port;
}

const std::string& AppServer::origin() const {
  return impl_->origin;
}

void AppServer::setCrossOriginIsolated(bool isolated) {
  impl_->handler.setCrossOriginIsolated(isolated);
}

Result<std::unique_ptr<AppServer>> AppServer::start(const Options& options) {
  if (options.port < 0 || options.port > 65535)
    return fail("no such port: " + std::to_string(options.port));
  auto impl = std::make_unique<Impl>(options);
  Impl* raw = impl.get();
  const std::size_t count = std::max<std::size_t>(options.servingThreads, 1);
  for (std::size_t i = 0; i < count; ++i) raw->workers.push_back(std::make_unique<Worker>(*raw));
  // The others serve before the first admits a connection for them.
  for (std::size_t i = count; i-- > 0;) {
    Worker* worker = raw->workers[i].get();
    std::function<Result<>()> listen;
    if (i == 0) {
      listen = [raw, worker, wantedPort = options.port]() -> Result<> {
        auto opened = AppListener::open(wantedPort, raw->maxConnections, worker->context.get(),
                                        [raw](GSocketConnection* stream) {
                                          std::lock_guard lock(raw->handing);
                                          if (raw->closed) return;
                                          Worker& next = raw->leastBusy();
                                          ++*next.connections;
                                          g_object_weak_ref(
                                              G_OBJECT(stream),
                                              [](gpointer count, GObject*) {
                                                auto* held = static_cast<Worker::Count*>(count);
                                                --**held;
                                                delete held;
                                              },
                                              new Worker::Count(next.connections));
                                          next.take(stream);
                                        });
        if (!opened) return opened.error();
        raw->listener = std::move(opened.value());
        raw->port = raw->listener->port();
        raw->host = "127.0.0.1:" + std::to_string(raw->port);
        raw->origin = "http://" + raw->host;
        return {};
      };
    }
    std::promise<Result<>> ready;
    std::future<Result<>> started = ready.get_future();
    worker->thread =
        std::thread([worker, listen = std::move(listen), ready = std::move(ready)]() mutable {
          worker->run(ready, listen);
        });
    Result<> result = started.get();
    if (!result) return result.error();
  }
  return std::unique_ptr<AppServer>(new AppServer(std::move(impl)));
}

}  // namespace cabinet::origin
