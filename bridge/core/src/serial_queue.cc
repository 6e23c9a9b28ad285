/*
 * Runs posted tasks one at a time, in posting order, on a thread of its own that sleeps while
 * there is nothing to do.
 */
#include "cabinet/bridge/serial_queue.h"

#include <pthread.h>

#include <utility>

namespace cabinet::bridge {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
  thread_ = std::thread([this] { run(); });
  // Linux refuses thread names longer than 15 characters.
  pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // Waits for the tasks still queued as well: run() returns only once the queue is empty.
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping, and nothing left
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Unlocked while the task runs, so that it can itself post to this queue.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace cabinet::bridge
