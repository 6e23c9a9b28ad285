#include "cabinet/origin/app_server.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <future>
#include <string_view>
#include <thread>

#include "cabinet/base/object_ptr.h"
#include "cabinet/origin/app_origin.h"
#include "cabinet/origin/content_handler.h"

namespace cabinet::origin {
namespace {

// Few wake-ups per megabyte, little held for a stalled reader.
constexpr std::size_t kChunkSize = 512 * 1024;

// The rest of a file response, fed to the message a chunk at a time; through
// a decoder when the client cannot decode the stored encoding itself.
struct FileBody {
  base::UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;
  std::unique_ptr<StreamDecoder> decoder;
  std::string pending;  // the decoder's next piece of input
};

// The promised body cannot be sent: ending the connection tells the client,
// where sending wrong bytes would not.
void abandon(SoupServerMessage* message) {
  // Shut first: what the library still holds to send must not end the body.
  if (GSocket* socket = soup_server_message_get_socket(message))
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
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
  ssize_t got;
  do {
    got = ::pread(body->file.get(), into, want, static_cast<off_t>(body->offset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  body->offset += static_cast<std::uint64_t>(got);
  body->remaining -= static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

void appendNextDecoded(SoupServerMessage* message, FileBody* body) {
  SoupMessageBody* out = soup_server_message_get_response_body(message);
  std::string decoded;
  for (;;) {
    switch (body->decoder->decode(decoded, kChunkSize)) {
      case StreamDecoder::Status::Produced:
        soup_message_body_append(out, SOUP_MEMORY_COPY, decoded.data(), decoded.size());
        return;
      case StreamDecoder::Status::Finished:
        soup_message_body_complete(out);
        return;
      case StreamDecoder::Status::Corrupt:
        abandon(message);
        return;
      case StreamDecoder::Status::NeedsInput: {
        body->pending.resize(nextPieceSize(body));
        const std::size_t got = readNext(body, body->pending.data());
        if (got == 0) {
          abandon(message);  // the stream ends before its end
          return;
        }
        body->decoder->supply({reinterpret_cast<const unsigned char*>(body->pending.data()), got});
        break;
      }
    }
  }
}

void appendNextChunk(SoupServerMessage* message, FileBody* body) {
  if (body->decoder) {
    appendNextDecoded(message, body);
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
    abandon(message);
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

}  // namespace

struct AppServer::Impl {
  explicit Impl(const Options& options)
      : handler(options.webRoot), crossOriginIsolated(options.crossOriginIsolated) {}
  ~Impl() {
    // Quit from inside the loop: a quit that came before the loop ran would be lost.
    if (loop) {
      g_main_context_invoke(
          context.get(),
          [](gpointer data) {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
          },
          loop.get());
    }
    if (thread.joinable()) thread.join();
  }

  void serve(SoupServerMessage* message) const;
  void run(int wantedPort, std::promise<std::string>& ready);

  const ContentHandler handler;
  const bool crossOriginIsolated;
  int port = 0;
  std::string origin;  // http://127.0.0.1:PORT
  std::string host;    // 127.0.0.1:PORT, the only Host answered
  glib::Handle<GMainContext, g_main_context_unref> context;
  glib::Handle<GMainLoop, g_main_loop_unref> loop;
  std::thread thread;  // joined before the loop and context go
};

void AppServer::Impl::serve(SoupServerMessage* message) const {
  SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(message);
  const char* method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  const std::string_view path = uri ? g_uri_get_path(uri) : "";

  ContentResponse response;
  if (host != header(requestHeaders, "Host")) {
    response = notFoundResponse();
    response.status = 421;
    response.reason = "Misdirected Request";
  } else {
    response = handler.handle({.method = method,
                               .path = path,
                               .range = header(requestHeaders, "Range"),
                               .acceptEncoding = header(requestHeaders, "Accept-Encoding")});
  }

  soup_server_message_set_status(message, static_cast<guint>(response.status),
                                 response.reason.c_str());
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) {
      soup_message_headers_set_content_length(headers, g_ascii_strtoll(value.c_str(), nullptr, 10));
    } else {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
  }
  if (crossOriginIsolated) {
    soup_message_headers_replace(headers, "Cross-Origin-Opener-Policy", "same-origin");
    soup_message_headers_replace(headers, "Cross-Origin-Embedder-Policy", "require-corp");
  }
  // The game's own opaque-origin frames (data:, sandboxed) use its files too.
  soup_message_headers_replace(headers, "Cross-Origin-Resource-Policy", "cross-origin");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  // The files are on this disk already: a copy in the engine's cache only costs.
  soup_message_headers_replace(headers, "Cache-Control", "no-store");

  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (!response.file) {
    if (!response.text.empty() && g_ascii_strcasecmp(method, "HEAD") != 0) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, response.text.data(), response.text.size());
    }
    return;
  }
  if (response.decode != ContentEncoding::Identity)
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_message_body_set_accumulate(body, FALSE);
  auto* fileBody = new FileBody{std::move(response.file),
                                response.offset,
                                response.length,
                                StreamDecoder::create(response.decode),
                                {}};
  g_object_set_data_full(G_OBJECT(message), "cabinet-file-body", fileBody,
                         [](gpointer data) { delete static_cast<FileBody*>(data); });
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(onWroteChunk), fileBody);
  appendNextChunk(message, fileBody);
}

void AppServer::Impl::run(int wantedPort, std::promise<std::string>& ready) {
  g_main_context_push_thread_default(context.get());
  auto server = glib::ObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
  soup_server_add_handler(
      server.get(), nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        static_cast<const Impl*>(data)->serve(message);
      },
      this, nullptr);

  glib::ErrorPtr error;
  auto address = glib::ObjectPtr<GSocketAddress>::adopt(
      g_inet_socket_address_new_from_string("127.0.0.1", static_cast<guint>(wantedPort)));
  if (!soup_server_listen(server.get(), address.get(), SoupServerListenOptions(0), error.out())) {
    ready.set_value(error ? error->message : "unknown error");
  } else {
    GSList* uris = soup_server_get_uris(server.get());
    port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    host = "127.0.0.1:" + std::to_string(port);
    origin = "http://" + host;
    ready.set_value({});
    g_main_loop_run(loop.get());
  }
  soup_server_disconnect(server.get());
  server.reset();
  g_main_context_pop_thread_default(context.get());
}

AppServer::AppServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AppServer::~AppServer() = default;

int AppServer::port() const {
  return impl_->port;
}

const std::string& AppServer::origin() const {
  return impl_->origin;
}

std::unique_ptr<AppServer> AppServer::start(const Options& options, std::string& error) {
  if (options.port < 0 || options.port > 65535) {
    error = "no such port: " + std::to_string(options.port);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(options);
  impl->context = glib::Handle<GMainContext, g_main_context_unref>(g_main_context_new());
  impl->loop =
      glib::Handle<GMainLoop, g_main_loop_unref>(g_main_loop_new(impl->context.get(), FALSE));
  std::promise<std::string> ready;
  std::future<std::string> failure = ready.get_future();
  impl->thread = std::thread([raw = impl.get(), port = options.port,
                              ready = std::move(ready)]() mutable { raw->run(port, ready); });
  error = failure.get();
  if (!error.empty()) return nullptr;
  return std::unique_ptr<AppServer>(new AppServer(std::move(impl)));
}

namespace {

std::unique_ptr<AppServer>& processServer() {
  static std::unique_ptr<AppServer> server;
  return server;
}

}  // namespace

std::string startAppServer(const AppServer::Options& options) {
  auto& server = processServer();
  if (server) return {};
  std::string error;
  server = AppServer::start(options, error);
  return error;
}

const std::string& appOrigin() {
  static const std::string none;
  const auto& server = processServer();
  return server ? server->origin() : none;
}

std::string appIndexUrl() {
  return appOrigin() + "/index.html";
}

}  // namespace cabinet::origin
