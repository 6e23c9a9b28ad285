// Placeholder until the libcurl transfer lands.
#include "cabinet/files/downloader.h"

namespace cabinet::files {

struct Downloader::Impl {};

Downloader::Downloader() : impl_(std::make_unique<Impl>()) {}
Downloader::~Downloader() = default;

void Downloader::download(const bridge::CallPtr& call, DownloadContext) {
  call->reject("downloadFile is not available yet");
}

}  // namespace cabinet::files
