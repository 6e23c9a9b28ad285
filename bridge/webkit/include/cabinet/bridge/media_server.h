#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace cabinet::bridge {

// The web engine's media player cannot load from the bundle's custom scheme,
// but plays over loopback HTTP. This serves the same web root, under the same
// containment, MIME and Range rules, on 127.0.0.1 at a kernel-chosen port and
// behind an unguessable path prefix; files are streamed, never held whole.
// Runs on its own thread; create and destroy on any one thread.
class MediaServer {
 public:
  // Null when no loopback socket could be opened (the reason is logged).
  static std::unique_ptr<MediaServer> start(const std::filesystem::path& webRoot);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:PORT/PREFIX/": a bundle path appended to it (without its
  // leading "/", still percent-encoded) names the same file.
  const std::string& baseUrl() const;

 private:
  struct Impl;
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace cabinet::bridge
