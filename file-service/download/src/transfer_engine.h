#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transfer.h"

namespace cabinet::files::detail {

// The process-wide client of downloads without progress: one multi handle
// driven by one thread, on which their completion steps run. Like the
// platform's shared client it lives as long as the process.
class TransferEngine {
 public:
  static TransferEngine& shared();

  // Takes a prepared transfer and starts it at once.
  void start(std::shared_ptr<Transfer> transfer);

 private:
  TransferEngine();
  void run();

  CURLM* multi_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Transfer>> incoming_;
  std::map<CURL*, std::shared_ptr<Transfer>> running_;
  std::thread thread_;
};

}  // namespace cabinet::files::detail
