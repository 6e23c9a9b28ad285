#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libsoup/soup.h>

namespace cabinet::testing {

// What a test server was asked.
struct RecordedRequest {
  std::string method;
  std::string path;                            // as sent, escapes kept
  std::string query;                           // as sent, escapes kept; empty when none
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// The bytes every served body is made of, so content can be checked.
std::string bodyBytes(std::size_t size);

// A libsoup server on 127.0.0.1 running its own main loop on its own thread.
//   /bytes/N      N bytes with a stated length
//   /chunked/N    N bytes in chunked pieces, no stated length
//   /status/N     status N with a small body and a Set-Cookie field
//   /cookie       200 with two Set-Cookie fields
//   /redirect     302 to /bytes/100
//   anything else 200 with the body "ok"
class SoupTestServer {
 public:
  // `https`: TLS with a freshly made self-signed certificate.
  explicit SoupTestServer(bool https = false);
  ~SoupTestServer();

  std::string url(const std::string& path) const;
  std::vector<RecordedRequest> requests() const;

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer self);
  void record(SoupServerMessage* message);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
  std::string scheme_ = "http";
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// A bare socket server on 127.0.0.1 for answers no proper server gives. Each
// connection's request head is read, recorded, and handed to `respond`, which
// writes what it likes to the socket (`stopping` tells it to give up waiting).
class RawTestServer {
 public:
  using Responder = std::function<void(int socket, const std::atomic<bool>& stopping)>;
  explicit RawTestServer(Responder respond);
  ~RawTestServer();

  unsigned port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<std::string> requestHeads() const;

  // Helpers for responders.
  static void send(int socket, const std::string& bytes);
  static void sleepUnlessStopping(const std::atomic<bool>& stopping, int milliseconds);

 private:
  void acceptLoop();

  Responder respond_;
  int listener_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace cabinet::testing
