#include "cabinet/files/downloader.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <variant>

#include "cabinet/files/download_request.h"
#include "transfer.h"

namespace cabinet::files {
namespace {

// How long a closing downloader waits for its cancelled transfers to answer.
constexpr auto kCancelGrace = std::chrono::seconds(3);

// libcurl's global set-up is the process's, once, whatever games run.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Downloads with progress run on a thread of their own each: their progress
// reports, transfer end and completion step come one after another on it.
struct Downloader::Impl {
  std::shared_ptr<DownloadEngine> engine;
  struct Running {
    std::shared_ptr<detail::Transfer> transfer;
    std::thread thread;
    bool done = false;
  };
  struct Threads {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Running> running;
  };
  std::shared_ptr<Threads> threads = std::make_shared<Threads>();

  void startOwnQueue(std::shared_ptr<detail::Transfer> transfer);
  void joinFinished();
};

void Downloader::Impl::startOwnQueue(std::shared_ptr<detail::Transfer> transfer) {
  joinFinished();
  std::lock_guard lock(threads->mutex);
  Running& entry = threads->running.emplace_back();
  entry.transfer = transfer;
  Running* slot = &entry;
  entry.thread = std::thread([shared = threads, transfer, slot] {
    transfer->complete(curl_easy_perform(transfer->easy()));
    std::lock_guard lock(shared->mutex);
    slot->done = true;
    slot->transfer.reset();
    shared->changed.notify_all();
  });
}

void Downloader::Impl::joinFinished() {
  std::lock_guard lock(threads->mutex);
  threads->running.remove_if([](Running& entry) {
    if (!entry.done) return false;
    entry.thread.join();
    return true;
  });
}

Downloader::Downloader(std::shared_ptr<DownloadEngine> engine) : impl_(std::make_unique<Impl>()) {
  impl_->engine = std::move(engine);
  initialiseCurlOnce();
}

Downloader::~Downloader() {
  std::unique_lock lock(impl_->threads->mutex);
  for (auto& entry : impl_->threads->running)
    if (entry.transfer) entry.transfer->cancel();
  auto allDone = [&] {
    for (auto& entry : impl_->threads->running)
      if (!entry.done) return false;
    return true;
  };
  impl_->threads->changed.wait_for(lock, kCancelGrace, allDone);
  // One still answering into a blocked bridge is left to finish on its own.
  for (auto& entry : impl_->threads->running) {
    if (entry.done)
      entry.thread.join();
    else
      entry.thread.detach();
  }
}

void Downloader::download(const bridge::CallPtr& call, DownloadContext context) {
  auto formed = formDownload(*call, context);
  if (auto* error = std::get_if<bridge::BridgeError>(&formed)) {
    call->reject(std::move(*error));
    return;
  }
  auto transfer = std::make_shared<detail::Transfer>(std::get<FormedDownload>(std::move(formed)),
                                                     call, std::move(context));
  if (!transfer->prepare()) return;
  if (transfer->reportsProgress())
    impl_->startOwnQueue(std::move(transfer));
  else
    impl_->engine->start(std::move(transfer));
}

}  // namespace cabinet::files
