#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "cabinet/bridge/bridge_error.h"
#include "cabinet/bridge/call.h"
#include "cabinet/files/downloader.h"
#include "cabinet/files/http/http_request.h"

namespace cabinet::files {

// A download ready to start: everything read from the call before any traffic.
struct FormedDownload {
  std::string url;          // the "url" option as passed, quoted by progress events
  std::string preparedUrl;  // quoted by the HTTP status error
  std::filesystem::path target;
  bool progress = false;
  files::http::HttpRequest request;
};

// The request's timeout in seconds: "connectTimeout", else "readTimeout", else
// 600, each given in milliseconds.
double downloadTimeoutSeconds(const bridge::Call& call);

// Reads a "downloadFile" call and forms its request, or gives the error to
// answer at once.
[[nodiscard]] std::variant<FormedDownload, bridge::BridgeError> formDownload(
    const bridge::Call& call, const DownloadContext& context);

}  // namespace cabinet::files
