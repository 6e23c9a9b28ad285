/*
 * Drives libcurl transfers side by side from one thread. start() queues a transfer under the mutex
 * and wakes the loop, which adds its handle to the multi handle, moves data and calls complete()
 * on that same thread when the transfer ends. A slow completion therefore holds up the other
 * transfers. Destruction sets a flag, wakes the loop and joins it once it has cancelled and
 * answered what was left.
 */
#include "cabinet/files/download_engine.h"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "transfer.h"

namespace cabinet::files {
namespace {

// Short while transfers run, so their idle timeouts are checked in time.
constexpr int kBusyWaitMilliseconds = 100;
constexpr int kIdleWaitMilliseconds = 10000;

}  // namespace

struct DownloadEngine::Impl {
  CURLM* multi = curl_multi_init();
  std::mutex mutex;
  std::vector<std::shared_ptr<detail::Transfer>> incoming;     // guarded by mutex
  bool stopping = false;                                       // guarded by mutex
  // Keeps each transfer alive while libcurl holds its handle, and finds it again from a finished
  // message.
  std::map<CURL*, std::shared_ptr<detail::Transfer>> running;  // the thread's
  std::thread thread;

  void run();
  void finishAll(std::vector<std::shared_ptr<detail::Transfer>> arrived);
};

DownloadEngine::DownloadEngine() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

DownloadEngine::~DownloadEngine() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  // The thread uses the multi handle until it ends, so the join has to come before the cleanup.
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

void DownloadEngine::start(std::shared_ptr<detail::Transfer> transfer) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->incoming.push_back(std::move(transfer));
  }
  curl_multi_wakeup(impl_->multi);
}

void DownloadEngine::Impl::run() {
  for (;;) {
    std::vector<std::shared_ptr<detail::Transfer>> arrived;
    {
      std::lock_guard lock(mutex);
      arrived.swap(incoming);
      if (stopping) return finishAll(std::move(arrived));
    }
    for (auto& transfer : arrived) {
      CURL* easy = transfer->easy();
      if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        transfer->complete(CURLE_OUT_OF_MEMORY);
        continue;
      }
      running.emplace(easy, std::move(transfer));
    }
    int active = 0;
    curl_multi_perform(multi, &active);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = running.find(message->easy_handle);
      if (found == running.end()) continue;
      std::shared_ptr<detail::Transfer> transfer = std::move(found->second);
      running.erase(found);
      // Read before the handle is removed, since removal invalidates the message.
      CURLcode result = message->data.result;
      curl_multi_remove_handle(multi, transfer->easy());
      transfer->complete(result);
    }
    // A wakeup sent before this call still ends the wait at once, so a start() that falls between
    // the swap above and here is not missed.
    curl_multi_poll(multi, nullptr, 0,
                    running.empty() ? kIdleWaitMilliseconds : kBusyWaitMilliseconds, nullptr);
  }
}

// The engine is going: what still runs, or has not started, fails now.
void DownloadEngine::Impl::finishAll(std::vector<std::shared_ptr<detail::Transfer>> arrived) {
  // Handles leave the multi handle first, because dropping a transfer's last reference cleans up
  // its easy handle.
  for (auto& [easy, transfer] : running) {
    curl_multi_remove_handle(multi, easy);
    arrived.push_back(std::move(transfer));
  }
  running.clear();
  for (auto& transfer : arrived) {
    transfer->cancel();
    transfer->complete(CURLE_ABORTED_BY_CALLBACK);
  }
}

}  // namespace cabinet::files
