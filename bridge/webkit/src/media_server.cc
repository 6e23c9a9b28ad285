/*
 * Serves the web root over HTTP on a loopback port, under a random path prefix.
 * MediaServer::start() fills an Impl, starts its thread and waits on a promise until the listener
 * is up or has failed. That thread then runs a GLib loop, where Impl::serve() passes requests to
 * the ContentHandler and sends file bodies chunk by chunk, each written chunk prompting the next
 * read. prefix is set before the thread starts and baseUrl before the promise is fulfilled, so
 * neither needs a lock.
 */
#include "cabinet/bridge/media_server.h"

#include <libsoup/soup.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string_view>
#include <thread>

#include "cabinet/bridge/app_origin.h"
#include "cabinet/bridge/content_handler.h"
#include "cabinet/bridge/log.h"
#include "cabinet/glib/object_ptr.h"

namespace cabinet::bridge {
namespace {

// Large enough for few wake-ups per second of video, small enough that a
// stalled player holds little.
constexpr std::size_t kChunkSize = 128 * 1024;

// 128 random bits in hex: the path prefix nobody else can guess.
std::string randomToken() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  // getrandom() may return fewer bytes than asked for, so the loop goes on until all 16 are
  // filled. An error gives an empty string, which start() takes as failure.
  while (filled < sizeof bytes) {
    ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) return {};
    filled += static_cast<std::size_t>(got);
  }
  std::string token;
  for (unsigned char byte : bytes) {
    // Two digits and the terminating NUL. A byte of 10 becomes "0a", so the token has 32
    // characters whatever the bytes are.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    token += hex;
  }
  return token;
}

// The rest of a file response, fed to the message a chunk at a time.
struct FileBody {
  UniqueFd file;
  // Where the next read starts. It grows by what remaining loses, so their sum stays at the end of
  // the range.
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;
};

// Queues one chunk, or completes the body when nothing is left. With 300 KiB remaining and full
// reads, three calls append 128, 128 and 44 KiB and a fourth completes the body.
void appendNextChunk(SoupServerMessage* message, FileBody* body) {
  SoupMessageBody* out = soup_server_message_get_response_body(message);
  if (body->remaining == 0) {
    soup_message_body_complete(out);
    return;
  }
  std::size_t want =
      body->remaining < kChunkSize ? static_cast<std::size_t>(body->remaining) : kChunkSize;
  auto* buffer = static_cast<char*>(g_malloc(want));
  ssize_t got = ::pread(body->file.get(), buffer, want, static_cast<off_t>(body->offset));
  if (got <= 0) {
    // The file shrank or failed under us: the promised length cannot be met,
    // so end the connection rather than send wrong bytes.
    g_free(buffer);
    GIOStream* connection = soup_server_message_steal_connection(message);
    if (connection) {
      g_io_stream_close(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    return;
  }
  body->offset += static_cast<std::uint64_t>(got);
  body->remaining -= static_cast<std::uint64_t>(got);
  // The message takes over the buffer and releases it with g_free(), hence the g_malloc() above. A
  // short read is fine, as only the bytes received were counted.
  soup_message_body_append_take(out, reinterpret_cast<guchar*>(buffer), static_cast<gsize>(got));
}

void onWroteChunk(SoupServerMessage* message, gpointer data) {
  appendNextChunk(message, static_cast<FileBody*>(data));
}

}  // namespace

struct MediaServer::Impl {
  explicit Impl(const std::filesystem::path& webRoot) : handler(webRoot) {}
  // If start() gave up before making the loop and the thread, both steps are skipped. After a
  // failed listen, run() returns by itself and the join still ends.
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
  void run(std::promise<std::string>& ready);

  ContentHandler handler;
  std::string prefix;  // "/TOKEN/"
  std::string baseUrl;
  glib::Handle<GMainContext, g_main_context_unref> context;
  glib::Handle<GMainLoop, g_main_loop_unref> loop;
  std::thread thread;  // joined before the loop and context go
};

void MediaServer::Impl::serve(SoupServerMessage* message) const {
  GUri* uri = soup_server_message_get_uri(message);
  std::string_view path = uri ? g_uri_get_path(uri) : "";
  const char* method = soup_server_message_get_method(message);
  SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(message);
  const char* range = soup_message_headers_get_one(requestHeaders, "Range");

  ContentResponse response;
  // With the prefix "/ab/", a request for "/ab/video/a.mp4" reaches the handler as "/video/a.mp4".
  // Other paths never reach it.
  if (path.size() >= prefix.size() && path.substr(0, prefix.size()) == prefix) {
    // Keep the "/" that ends the prefix: it starts the bundle path.
    response = handler.handle(
        {.method = method, .path = path.substr(prefix.size() - 1), .range = range ? range : ""});
  } else {
    response = notFoundResponse();
  }

  soup_server_message_set_status(message, static_cast<guint>(response.status),
                                 response.reason.c_str());
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    // The dedicated setter also switches libsoup to a body of fixed length instead of a chunked
    // one.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) {
      soup_message_headers_set_content_length(headers, g_ascii_strtoll(value.c_str(), nullptr, 10));
    } else {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
  }
  // The page's own origin may read what it plays (WebAudio, canvas), as it
  // could from the bundle.
  const char* origin = soup_message_headers_get_one(requestHeaders, "Origin");
  // Browsers refuse "*" for requests with credentials, so the origin is named, and only on an
  // exact match.
  if (origin && std::string_view(origin) == kAppOrigin) {
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin);
    soup_message_headers_replace(headers, "Access-Control-Allow-Credentials", "true");
  }
  // Sent with every response, since the headers above depend on Origin and a cache must not reuse
  // one origin's answer for another.
  soup_message_headers_append(headers, "Vary", "Origin");

  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (!response.file) {
    if (!response.text.empty() && g_ascii_strcasecmp(method, "HEAD") != 0) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, response.text.data(), response.text.size());
    }
    return;
  }
  // Without accumulation libsoup lets go of each chunk once it is written, so a long file does not
  // pile up in memory.
  soup_message_body_set_accumulate(body, FALSE);
  auto* fileBody = new FileBody{std::move(response.file), response.offset, response.length};
  // The message owns the FileBody, which is therefore deleted with it, whether the transfer
  // finished or broke off.
  g_object_set_data_full(G_OBJECT(message), "cabinet-file-body", fileBody,
                         [](gpointer data) { delete static_cast<FileBody*>(data); });
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(onWroteChunk), fileBody);
  // The signal fires only after a chunk has been written, so the first one must be appended here
  // to start the chain.
  appendNextChunk(message, fileBody);
}

// Body of the server thread. It sets ready exactly once, to an empty string for success or to the
// reason for failure, and on success stays in the loop until ~Impl quits it.
void MediaServer::Impl::run(std::promise<std::string>& ready) {
  // The server takes its sources from the thread-default context, so this must come before it
  // listens.
  g_main_context_push_thread_default(context.get());
  auto server = glib::ObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
  soup_server_add_handler(
      server.get(), nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        static_cast<const Impl*>(data)->serve(message);
      },
      this, nullptr);

  glib::ErrorPtr error;
  // Port 0 lets the kernel choose a free port, which is read back from the server's URIs below.
  if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
    ready.set_value("cannot listen on 127.0.0.1: " + std::string(error->message));
  } else {
    GSList* uris = soup_server_get_uris(server.get());
    int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    baseUrl = "http://127.0.0.1:" + std::to_string(port) + prefix;
    ready.set_value({});
    g_main_loop_run(loop.get());
  }
  soup_server_disconnect(server.get());
  server.reset();
  g_main_context_pop_thread_default(context.get());
}

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaServer::~MediaServer() = default;

const std::string& MediaServer::baseUrl() const {
  return impl_->baseUrl;
}

std::unique_ptr<MediaServer> MediaServer::start(const std::filesystem::path& webRoot) {
  auto impl = std::make_unique<Impl>(webRoot);
  std::string token = randomToken();
  if (token.empty()) {
    logLine({"MediaServer:", "no random source for the path prefix"});
    return nullptr;
  }
  impl->prefix = "/" + token + "/";
  impl->context = glib::Handle<GMainContext, g_main_context_unref>(g_main_context_new());
  impl->loop =
      glib::Handle<GMainLoop, g_main_loop_unref>(g_main_loop_new(impl->context.get(), FALSE));

  std::promise<std::string> ready;
  std::future<std::string> failure = ready.get_future();
  // The raw pointer stays valid: moving the unique_ptr leaves the Impl where it is, and ~Impl
  // joins the thread before any member goes.
  impl->thread =
      std::thread([raw = impl.get(), ready = std::move(ready)]() mutable { raw->run(ready); });
  std::string reason = failure.get();
  if (!reason.empty()) {
    logLine({"MediaServer:", reason});
    return nullptr;
  }
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
}

}  // namespace cabinet::bridge
