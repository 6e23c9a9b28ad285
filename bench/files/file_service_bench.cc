// The service's own work, without the web view: readFile of 64 MiB (binary
// and UTF-8), readFileInChunks of 256 MiB, writeFile of 64 MiB of Base64,
// appendFile of 1,000 records and readdir of 10,000 files, answers going to a
// sink that only counts them. Only the handler is timed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "cabinet/bridge/call.h"
#include "cabinet/files/base64.h"
#include "cabinet/files/file_service.h"

namespace {

namespace fs = std::filesystem;
using cabinet::bridge::Answer;
using cabinet::bridge::Json;

// One sink serves one call: run() makes a new one each time and reads failed as soon as the
// handler has returned.
class CountingSink : public cabinet::bridge::AnswerSink {
 public:
  void deliver(std::uint64_t, Answer answer) override {
    ++answers;
    if (answer.isError()) failed = true;
  }
  std::size_t answers = 0;
  bool failed = false;
};

// Runs the work once on a monotonic clock, which changes to the system time don't disturb.
double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Holds one service for the whole benchmark and calls its handlers directly, by method name, as
// calls to the "Filesystem" service. A failure is remembered here instead of ending the run, so
// main can clean up first.
class Bench {
 public:
  explicit Bench(const fs::path& root)
      : service_(std::make_shared<cabinet::files::FileService>(
            root, std::make_shared<cabinet::files::DownloadEngine>())) {
    service_->load();
  }

  // Seconds the handler takes; the options are copied into the call first.
  double run(const std::string& method, const Json& options) {
    auto sink = std::make_shared<CountingSink>();
    double taken = 0;
    {
      // The call is built before the clock starts and released after it stops, so neither its copy
      // of the options nor its destruction is timed.
      auto call =
          std::make_shared<cabinet::bridge::Call>(++ids_, "Filesystem", method, options, sink);
      // The result is used unchecked, so the name must be that of a method the service has.
      const auto& handler = service_->findMethod(method)->handler;
      taken = seconds([&] { handler(call); });
    }
    if (sink->failed) {
      std::fprintf(stderr, "%s failed\n", method.c_str());
      failed = true;
    }
    return taken;
  }

  // Keeps the fastest of several runs, which is the one least slowed by other work. Repeated
  // writes go to the same path, so runs after the first meet an existing file.
  double best(int runs, const std::string& method, const Json& options) {
    double result = 1e30;
    for (int i = 0; i < runs; ++i) result = std::min(result, run(method, options));
    return result;
  }

  // Set by any failed run and never cleared.
  bool failed = false;

 private:
  std::shared_ptr<cabinet::files::FileService> service_;
  std::uint64_t ids_ = 0;
};

}  // namespace

int main() {
  // mkdtemp replaces the X's in this string in place, so it needs a writable buffer and not a
  // path's const one.
  std::string pattern = (fs::temp_directory_path() / "cabinet-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  for (const char* dir : {"Documents", "Library/Caches", "tmp"}) fs::create_directories(root / dir);
  Bench bench(root);

  const std::size_t mib = 1024 * 1024;
  std::string bytes(64 * mib, '\0');
  std::mt19937_64 random(3);
  for (auto& b : bytes) b = static_cast<char>(random() % 96 + 32);  // printable: valid UTF-8 too
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(root / "Documents/big.bin", std::ios::binary) << bytes;
  {
    // The block closes the stream before the reads below; four copies of 64 MiB make the 256 MiB
    // file.
    std::ofstream huge(root / "Documents/huge.bin", std::ios::binary);
    for (int i = 0; i < 4; ++i) huge << bytes;
  }
  // Encoded ahead of time, so that the write benchmark times the service and not this encoding.
  const std::string base64 = cabinet::files::base64Encode(bytes);
  fs::create_directories(root / "Documents/many");
  // The files stay empty, as readdir is measured by its entries and not their contents.
  for (int i = 0; i < 10000; ++i)
    std::ofstream(root / "Documents/many" / ("f" + std::to_string(i)));

  const Json big = {{"path", "big.bin"}, {"directory", "DOCUMENTS"}};
  const double readBinary = bench.best(3, "readFile", big);
  Json bigText = big;
  bigText["encoding"] = "utf8";
  const double readText = bench.best(3, "readFile", bigText);
  const double chunks =
      bench.best(3, "readFileInChunks",
                 {{"path", "huge.bin"}, {"directory", "DOCUMENTS"}, {"chunkSize", mib}});
  const double writeBase64 =
      bench.best(3, "writeFile", {{"path", "w.bin"}, {"directory", "DOCUMENTS"}, {"data", base64}});
  // The text is ASCII, so as UTF-16 it takes two bytes a character on disk; the rate below still
  // counts the 64 MiB of text.
  const double writeUtf16 = bench.best(
      3, "writeFile",
      {{"path", "u16.txt"}, {"directory", "DOCUMENTS"}, {"data", bytes}, {"encoding", "utf16"}});
  // Reads the file that the write just above left, so the two must stay in this order.
  const double readUtf16 = bench.best(
      3, "readFile", {{"path", "u16.txt"}, {"directory", "DOCUMENTS"}, {"encoding", "utf16"}});
  // A sum over 1,000 different appends to a growing file, not a best of several.
  double append = 0;
  for (int i = 0; i < 1000; ++i) {
    append += bench.run("appendFile", {{"path", "log.txt"},
                                       {"directory", "DOCUMENTS"},
                                       {"data", "record " + std::to_string(i) + "\n"},
                                       {"encoding", "utf8"}});
  }
  const double readdir = bench.best(3, "readdir", {{"path", "many"}, {"directory", "DOCUMENTS"}});
  // Removed before the failure check, so a failed run leaves no files behind and still prints no
  // figures.
  fs::remove_all(root);
  if (bench.failed) return 1;

  // Sizes are in MiB but rates in decimal megabytes: 64 MiB is 67.1 MB, so 0.1 s gives 671 MB/s.
  const double m = 1e6;
  std::printf("| service alone | MB/s or µs |\n|---|---|\n");
  std::printf("| readFile 64 MiB, binary (Base64 answer) | %.0f MB/s |\n",
              64 * mib / readBinary / m);
  std::printf("| readFile 64 MiB, utf8 | %.0f MB/s |\n", 64 * mib / readText / m);
  std::printf("| readFileInChunks 256 MiB, 1 MiB chunks | %.0f MB/s |\n", 256 * mib / chunks / m);
  std::printf("| writeFile 64 MiB of Base64 | %.0f MB/s of bytes |\n", 64 * mib / writeBase64 / m);
  std::printf("| writeFile 64 MiB of text as utf16 | %.0f MB/s of text |\n",
              64 * mib / writeUtf16 / m);
  std::printf("| readFile of it as utf16 | %.0f MB/s of text |\n", 64 * mib / readUtf16 / m);
  // Total seconds over 1,000 records, times 1e6 for microseconds, comes to a factor of 1e3: 0.02 s
  // in all is 20 µs per record.
  std::printf("| appendFile, 1,000 records | %.1f µs per record |\n", append * 1e3);
  // With 10,000 entries the factor is 1e2: 0.05 s is 5 µs per entry.
  std::printf("| readdir, 10,000 files | %.2f µs per entry |\n", readdir * 1e2);
  std::printf("figure service_readfile_binary_mbps %.0f\n", 64 * mib / readBinary / m);
  std::printf("figure service_readfile_utf8_mbps %.0f\n", 64 * mib / readText / m);
  std::printf("figure service_chunks_mbps %.0f\n", 256 * mib / chunks / m);
  std::printf("figure service_writefile_base64_mbps %.0f\n", 64 * mib / writeBase64 / m);
  std::printf("figure service_writefile_utf16_mbps %.0f\n", 64 * mib / writeUtf16 / m);
  std::printf("figure service_readfile_utf16_mbps %.0f\n", 64 * mib / readUtf16 / m);
  std::printf("figure service_append_us_per_record %.1f\n", append * 1e3);
  std::printf("figure service_readdir_us_per_entry %.2f\n", readdir * 1e2);
  return 0;
}
