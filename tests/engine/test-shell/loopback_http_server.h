#pragma once

#include <memory>
#include <string>

namespace cabinet::testing {

// A loopback HTTP server on its own thread that answers every request with one
// fixed page: cross-origin content for in-engine tests.
class LoopbackHttpServer {
 public:
  // Null when the server could not start.
  static std::unique_ptr<LoopbackHttpServer> start(std::string body, std::string contentType);
  ~LoopbackHttpServer();
  const std::string& url() const { return url_; }  // http://127.0.0.1:PORT/

 private:
  struct State;
  explicit LoopbackHttpServer(std::unique_ptr<State> state, std::string url);
  std::unique_ptr<State> state_;
  std::string url_;
};

}  // namespace cabinet::testing
