#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "cabinet/base/result.h"

namespace cabinet::origin {

// Serves the game's folder at http://127.0.0.1:PORT/, the app's origin. A
// loopback HTTP origin is what gives the page what the engine grants only to
// http(s): cross-origin isolation (threads), service workers, cookies, media
// playback, and the engine's own decoding of precompressed files.
//
// Only GET and HEAD of files inside the web root (the content rules: ranges,
// MIME types, containment, 404s), only for the Host "127.0.0.1:PORT" (a page
// of another site reaching it by a rebound DNS name gets nothing), only to
// processes of the user running it (see AppListener). Runs on its own threads,
// each connection on one. A plain GET or HEAD is answered without the HTTP
// library (plain_connection.h), in one send; everything else by the library,
// its files streamed, never held whole.
class AppServer {
 public:
  struct Options {
    std::filesystem::path webRoot;
    int port = 0;  // 0: any free port
    // COOP/COEP on every answer, so SharedArrayBuffer and threads work.
    bool crossOriginIsolated = true;
    // Open connections at most; beyond, the oldest idle one is closed.
    std::size_t maxConnections = 256;
    // How long a request found while the process is out of descriptors waits
    // for some to come back before it is answered 503 (counted in retries,
    // so longer on a slow machine).
    int descriptorWaitMs = 5000;
    // Threads serving connections, each connection on one of them: the
    // engine keeps six to a host, and a thread answers one request at a time.
    std::size_t servingThreads = 6;
  };

  // The reason, when the port cannot be had.
  static Result<std::unique_ptr<AppServer>> start(const Options& options);
  ~AppServer();
  AppServer(const AppServer&) = delete;
  AppServer& operator=(const AppServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT"
  const std::string& origin() const;
  // COOP/COEP on every answer from now on (or none). Any thread.
  void setCrossOriginIsolated(bool isolated);

 private:
  struct Impl;
  explicit AppServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace cabinet::origin
