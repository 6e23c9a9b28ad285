#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cabinet/bridge/bridge_error.h"
#include "cabinet/bridge/call.h"
#include "cabinet/files/download_request.h"
#include "cabinet/files/downloader.h"
#include "cabinet/files/http/http_request.h"

namespace cabinet::files::detail {

// One download from its start to its answer: the easy handle, the temporary
// file the body streams into, progress reports and the completion step. All
// of it runs on the queue that drives the transfer, one thing at a time.
class Transfer {
 public:
  Transfer(FormedDownload download, bridge::CallPtr call, DownloadContext context);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Opens the temporary file and sets up the handle. When that fails the call
  // has been answered and the transfer must not start.
  [[nodiscard]] bool prepare();
  CURL* easy() const { return easy_; }
  bool reportsProgress() const { return download_.progress; }

  // Stops a running transfer at its next report; it then completes as failed.
  void cancel() { cancelled_ = true; }

  // The completion step, given libcurl's result. Answers the call.
  void complete(CURLcode result) noexcept;

 private:
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
  static int onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  [[nodiscard]] bool writeBody(const char* data, std::size_t size);
  void reportProgress();
  void sendProgress(curl_off_t expected);
  void completeStep(CURLcode result);
  void failTransfer(const bridge::UnderlyingError& error, long status);
  void fileFailure(const std::string& prefix, const std::error_code& error, bool withCode);
  std::string describeResponse(long status) const;
  std::string effectiveUrl() const;
  [[nodiscard]] std::error_code nameTemporaryFile();
  void closeFile();
  // Closes the body's file and removes it, named or not.
  void discardTemporaryFile();

  FormedDownload download_;
  bridge::CallPtr call_;
  DownloadContext context_;
  files::http::PlatformRequest platformRequest_;
  CURL* easy_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};
  int fd_ = -1;
  std::filesystem::path temporaryFile_;  // empty while the file has no name
  curl_off_t written_ = 0;
  int writeErrno_ = 0;
  double lastProgressEvent_ = 0;        // seconds since 1970; 0 lets the first report through
  bool heldBackWithoutLength_ = false;  // the throttle kept the latest count of an unsized body
  std::vector<std::string> setCookieHeaders_;
  std::atomic<bool> cancelled_{false};
  // The idle part of the request's timeout.
  std::chrono::steady_clock::time_point lastActivity_;
  curl_off_t bytesSeen_ = 0;
  bool timedOut_ = false;
};

}  // namespace cabinet::files::detail
