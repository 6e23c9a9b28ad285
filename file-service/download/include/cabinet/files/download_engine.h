#pragma once

#include <memory>

namespace cabinet::files {

namespace detail {
class Transfer;
}

// One game's client of downloads without progress: one libcurl multi handle
// driven by one thread, on which their completion steps run. The game's shell
// owns it and lets it go after the windows and services that start downloads
// on it; going, it ends the transfers still running (each answered as failed,
// its partial body removed) and joins its thread, so that none runs on while
// the process exits. Any thread, but never destroyed from its own.
class DownloadEngine {
 public:
  DownloadEngine();
  ~DownloadEngine();

  // Takes a prepared transfer and starts it at once.
  void start(std::shared_ptr<detail::Transfer> transfer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cabinet::files
