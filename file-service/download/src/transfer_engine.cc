/*
 * Runs its transfers on one thread that loops over a single libcurl multi handle. start() only
 * queues a transfer under the mutex and wakes the loop, which takes over the queue, hands the
 * transfers to libcurl and completes those that are done. The queue is what the threads share;
 * running_ is touched by the loop alone and so needs no lock.
 */
#include "transfer_engine.h"

namespace cabinet::files::detail {
namespace {

// Short while transfers run, so their idle timeouts are checked in time.
constexpr int kBusyWaitMilliseconds = 100;
constexpr int kIdleWaitMilliseconds = 10000;

}  // namespace

TransferEngine& TransferEngine::shared() {
  // Never destroyed: transfers may still run while the process exits.
  static TransferEngine* engine = new TransferEngine();
  return *engine;
}

TransferEngine::TransferEngine() : multi_(curl_multi_init()), thread_([this] { run(); }) {}

void TransferEngine::start(std::shared_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(transfer));
  }
  // A wakeup sent before the loop reaches its poll still ends that poll at once, so a new transfer
  // does not wait out the idle timeout.
  curl_multi_wakeup(multi_);
}

void TransferEngine::run() {
  for (;;) {
    std::vector<std::shared_ptr<Transfer>> arrived;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(incoming_);
    }
    for (auto& transfer : arrived) {
      CURL* easy = transfer->easy();
      if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        transfer->complete(CURLE_OUT_OF_MEMORY);
        continue;
      }
      running_.emplace(easy, std::move(transfer));
    }
    int active = 0;
    curl_multi_perform(multi_, &active);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = running_.find(message->easy_handle);
      if (found == running_.end()) continue;
      std::shared_ptr<Transfer> transfer = std::move(found->second);
      running_.erase(found);
      // Read before the handle is removed, because removal invalidates the message.
      CURLcode result = message->data.result;
      curl_multi_remove_handle(multi_, transfer->easy());
      transfer->complete(result);
    }
    curl_multi_poll(multi_, nullptr, 0,
                    running_.empty() ? kIdleWaitMilliseconds : kBusyWaitMilliseconds, nullptr);
  }
}

}  // namespace cabinet::files::detail
