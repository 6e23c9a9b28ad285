#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "cabinet/bridge/call.h"
#include "cabinet/bridge/json.h"
#include "cabinet/bridge/service_host.h"
#include "cabinet/files/download_engine.h"

namespace cabinet::files {

// What one download needs of the file service that started it.
struct DownloadContext {
  std::filesystem::path documentsDir;
  std::filesystem::path cachesDir;
  std::filesystem::path libraryDir;
  std::filesystem::path temporaryDir;  // where bodies stream before the final move
  // Sends a "progress" bridge event from the file service. Any thread.
  std::function<void(bridge::Json payload)> emitProgress;
  // The web view's cookie store; empty when the service is not attached to a bridge.
  std::shared_ptr<bridge::CookieStore> cookieStore;
};

// HTTP(S) downloads into the app's folders. Created with the file service;
// those without progress run on `engine`, the game's.
class Downloader {
 public:
  explicit Downloader(std::shared_ptr<DownloadEngine> engine);
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Handles one "downloadFile" call: answers at once the failures found before
  // any traffic, otherwise starts the transfer and answers when it ends, from
  // the transfer's thread.
  void download(const bridge::CallPtr& call, DownloadContext context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cabinet::files
