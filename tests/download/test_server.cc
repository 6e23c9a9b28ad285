/*
 * Runs two HTTP servers on the loopback address, each on a port the system picks and on threads of
 * its own. One lets libsoup parse requests and chooses an answer by path; the other reads raw
 * request heads from a socket and leaves the answer to a callback. Both store a request under the
 * mutex before answering it, so a test that holds a response can already find its request in the
 * list. The constructors return once the port is settled, and the destructors end and join the
 * threads before the members go away.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <future>

namespace cabinet::testing {

// A letter depends on its position alone, so a test can rebuild the expected bytes from the size.
// Index 1 gives 7, the letter h. The i / 251 term breaks the plain 26-byte repeat: index 251 gives
// (1757 + 1) % 26 = 16, a q, where the first term alone would give p.
std::string bodyBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

namespace {

// A self-signed certificate for 127.0.0.1, as PEM text (certificate, then key).
std::string selfSignedPem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  // Starting a minute in the past means the certificate is already in force when a client checks
  // it; it lasts for an hour.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject must match for a self-signed certificate, so the name is filled in before
  // it is copied here. Signing comes last because the signature covers the fields set above.
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, certificate);
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(out, &data);
  // The data pointer leads into the BIO's own memory and has no terminator, so the text is copied
  // by size before the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(out);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return pem;
}

}  // namespace

SoupTestServer::SoupTestServer(bool https) {
  if (https) scheme_ = "https";
  // The thread holds this promise by reference, and the constructor waits on it below. By then
  // context_ and loop_ are set too, which the destructor relies on.
  std::promise<unsigned> started;
  thread_ = std::thread([this, https, &started] {
    context_ = g_main_context_new();
    // libsoup attaches its sources to the thread's default context, so this must come before
    // listening; handlers then run in this thread's loop.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    GTlsCertificate* certificate = nullptr;
    if (https) certificate = g_tls_certificate_new_from_pem(selfSignedPem().c_str(), -1, &error);
    server_ = certificate ? soup_server_new("tls-certificate", certificate, nullptr)
                          : soup_server_new(nullptr, nullptr);
    if (certificate) g_object_unref(certificate);
    g_clear_error(&error);
    // A null path makes this the handler for every path.
    soup_server_add_handler(server_, nullptr, &SoupTestServer::handle, this, nullptr);
    unsigned port = 0;
    auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                        (https ? SOUP_SERVER_LISTEN_HTTPS : 0));
    // Port 0 asks for a free port, which is then read back from the server's URIs.
    if (soup_server_listen_local(server_, 0, options, &error)) {
      GSList* uris = soup_server_get_uris(server_);
      if (uris) port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      g_error_free(error);
    }
    // This is reached on failure too, with port 0, so the constructor does not wait forever.
    // Clients that connect before the loop runs wait in the listening socket's queue.
    started.set_value(port);
    g_main_loop_run(loop_);
    g_object_unref(server_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  });
  port_ = started.get_future().get();
}

SoupTestServer::~SoupTestServer() {
  // The quit is queued as a source in the server's context. Called directly, it would be lost if
  // the thread had not entered g_main_loop_run yet; a queued one waits for the loop.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

std::string SoupTestServer::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> SoupTestServer::requests() const {
  // The server thread may append at the same time, so callers get a copy made under the lock.
  std::lock_guard lock(mutex_);
  return requests_;
}

void SoupTestServer::record(SoupServerMessage* message) {
  RecordedRequest request;
  request.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  request.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) request.query = query;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    char* lower = g_ascii_strdown(name, -1);
    // Assignment overwrites, so when a field name occurs twice, in whatever case, the later value
    // stays.
    request.headers[lower] = value;
    g_free(lower);
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty body can come as a null pointer, which leaves the string empty.
  if (data) request.body.assign(data, size);
  g_bytes_unref(bytes);
  // The lock is taken once the record is complete, so requests() does not wait while it is built.
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

void SoupTestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                            gpointer self) {
  static_cast<SoupTestServer*>(self)->record(message);
  std::string route(path);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Parses what follows the prefix: "/bytes/100" without its 7 leading characters is "100".
  auto number = [&](const char* prefix) -> long {
    return std::stol(route.substr(std::string(prefix).size()));
  };
  if (route.starts_with("/bytes/")) {
    std::string body = bodyBytes(static_cast<std::size_t>(number("/bytes/")));
    // The body is a local string that is gone before the answer is sent, so libsoup must copy it.
    // The literals further down can be passed as static memory.
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
    soup_server_message_set_status(message, 200, nullptr);
  } else if (route.starts_with("/chunked/")) {
    std::string body = bodyBytes(static_cast<std::size_t>(number("/chunked/")));
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    SoupMessageBody* out = soup_server_message_get_response_body(message);
    constexpr std::size_t kPiece = 16 * 1024;
    // A body of 40000 bytes goes out as pieces of 16384, 16384 and 7232 bytes.
    for (std::size_t at = 0; at < body.size(); at += kPiece)
      soup_message_body_append(out, SOUP_MEMORY_COPY, body.data() + at,
                               std::min(kPiece, body.size() - at));
    soup_message_body_complete(out);
    soup_server_message_set_status(message, 200, nullptr);
  } else if (route.starts_with("/status/")) {
    soup_message_headers_append(headers, "Set-Cookie", "failed=1; Path=/");
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "nope", 4);
    soup_server_message_set_status(message, static_cast<guint>(number("/status/")), nullptr);
  } else if (route == "/cookie") {
    soup_message_headers_append(headers, "Set-Cookie", "level=7; Path=/");
    soup_message_headers_append(headers, "Set-Cookie", "token=abc; Path=/; HttpOnly");
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "ok", 2);
    soup_server_message_set_status(message, 200, nullptr);
  } else if (route == "/redirect") {
    soup_server_message_set_redirect(message, 302, "/bytes/100");
  } else {
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "ok", 2);
    soup_server_message_set_status(message, 200, nullptr);
  }
}

RawTestServer::RawTestServer(Responder respond) : respond_(std::move(respond)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so bind picks a free one and getsockname writes it back
  // into the address for the line that reads it.
  socklen_t length = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

RawTestServer::~RawTestServer() {
  // The flag is set first so that waiting connections see it, then the shutdown wakes the blocked
  // accept. The acceptor must be joined before connections_ is walked, since it appends to it, and
  // before the listener is closed, so the descriptor is not released under it. A responder that
  // ignores the flag holds up the last join.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  for (auto& connection : connections_) connection.join();
}

std::string RawTestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawTestServer::requestHeads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void RawTestServer::send(int socket, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The kernel may take part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a vanished client into an error return instead of a signal that would end
    // the process; the rest is then dropped.
    ssize_t sent = ::send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return;
    at += static_cast<std::size_t>(sent);
  }
}

void RawTestServer::sleepUnlessStopping(const std::atomic<bool>& stopping, int milliseconds) {
  // The steady clock keeps the wait unaffected by changes to the system time. Sleeping in 5 ms
  // steps bounds how late a stop is noticed.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void RawTestServer::acceptLoop() {
  for (;;) {
    int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    // Held while the thread is stored. The new thread takes the same mutex for its head, and waits
    // there if it gets that far first.
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, socket] {
      std::string head;
      char buffer[4096];
      // The blank line may be split between two reads, so the whole text is searched each time.
      // Body bytes that arrive in the same read stay in the head.
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd wait{socket, POLLIN, 0};
        // Polling for 100 ms at a time lets a silent connection notice a stop. Whatever has been
        // read by then is still recorded and passed on to the responder.
        if (::poll(&wait, 1, 100) == 0) {
          if (stopping_) break;
          continue;
        }
        ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      // Runs on the connection's own thread, so several connections can be in the same responder
      // at once. The socket is closed here afterwards, so a responder must not close or keep it.
      respond_(socket, stopping_);
      ::close(socket);
    });
  }
}

}  // namespace cabinet::testing
