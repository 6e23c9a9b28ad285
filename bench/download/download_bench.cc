// Drives the downloader directly, without the shell: COUNT downloads of URL at
// once into a fresh container under DIR. Prints the seconds until the last
// answer and the process's peak memory.
//
//   cabinet-download-bench URL DIR COUNT [progress]
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "cabinet/bridge/call.h"
#include "cabinet/files/downloader.h"

namespace {

// Lets the main thread sleep until the downloads have answered. Both counters are guarded by the
// mutex, so answers may arrive on another thread.
class CountingSink : public cabinet::bridge::AnswerSink {
 public:
  void deliver(std::uint64_t, cabinet::bridge::Answer answer) override {
    std::lock_guard lock(mutex_);
    if (answer.isError()) {
      std::fprintf(stderr, "download failed: %s\n", answer.error()->message.c_str());
      ++failed_;
    }
    // A failed download counts as answered too; otherwise one failure would leave awaitAll waiting
    // for good.
    ++answered_;
    changed_.notify_all();
  }
  int awaitAll(int count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so answers that came before this call are not
    // missed, and a count of 0 returns at once.
    changed_.wait(lock, [&] { return answered_ == count; });
    return failed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int answered_ = 0;
  int failed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage; 1, at the end, means that at least one download failed.
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s URL DIR COUNT [progress]\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::string url = argv[1];
  fs::path dir = argv[2];
  int count = std::stoi(argv[3]);
  bool progress = argc > 4 && std::string(argv[4]) == "progress";
  for (const char* folder : {"Documents", "Library/Caches", "tmp"})
    fs::create_directories(dir / folder);

  auto sink = std::make_shared<CountingSink>();
  cabinet::files::Downloader downloader{std::make_shared<cabinet::files::DownloadEngine>()};
  // Taken after the folders and the engine are made, so the time covers issuing the calls and the
  // transfers.
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    // Ids start at 1, and the index gives each download its own target file, so that none
    // overwrites another's.
    auto call = std::make_shared<cabinet::bridge::Call>(
        i + 1, "Filesystem", "downloadFile",
        cabinet::bridge::Json{
            {"url", url}, {"path", "bench/" + std::to_string(i) + ".bin"}, {"progress", progress}},
        sink);
    cabinet::files::DownloadContext context{
        dir / "Documents", dir / "Library/Caches",       dir / "Library",
        dir / "tmp",       [](cabinet::bridge::Json) {}, nullptr};
    downloader.download(call, context);
  }
  int failed = sink->awaitAll(count);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  rusage usage{};
  // Linux gives ru_maxrss in KiB, as the peak of the whole process since it began.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds %.4f\npeak_kib %ld\n", seconds, usage.ru_maxrss);
  return failed == 0 ? 0 : 1;
}
