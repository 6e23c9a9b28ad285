// What the isolation scan costs a game of many files: 20,000 files of 4 KiB
// in 20 folders, with none, one in four and all of them untyped (each of
// those opened for its first 4 bytes). Prints a table and `figure` lines.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cabinet/origin/isolation_scan.h"

namespace fs = std::filesystem;

namespace {

// The table heading and the figure names below spell out 20,000 themselves, so a change here must
// be made there too.
constexpr int kFiles = 20000;

// Fills an existing `root`; with `untypedEvery` 4, files 0, 4, 8 and so on get ".bin", 5,000 in
// all.
void writeGame(const fs::path& root, int untypedEvery) {
  const std::string block(4096, 'x');
  std::ofstream(root / "index.html") << "<!doctype html>";
  for (int i = 0; i < kFiles; ++i) {
    const fs::path folder = root / "assets" / std::to_string(i / 1000);
    // Runs at files 0, 1000, 2000 and so on, before the first file of each folder is opened.
    if (i % 1000 == 0) fs::create_directories(folder);
    // The test for 0 comes first because a remainder by zero is undefined.
    const bool untyped = untypedEvery > 0 && i % untypedEvery == 0;
    std::ofstream(folder / ("file-" + std::to_string(i) + (untyped ? ".bin" : ".png")),
                  std::ios::binary)
        << block;
  }
}

// Scans the same tree seven times; the median keeps one slow run from shifting the figure.
double medianMs(const fs::path& root) {
  std::vector<double> times;
  for (int run = 0; run < 7; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const cabinet::origin::IsolationNeed need = cabinet::origin::scanForIsolation(root);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    // Printed after the time is taken, so the output is not measured.
    if (need.isolate) std::printf("  unexpected: %s\n", need.reason.c_str());
  }
  std::sort(times.begin(), times.end());
  // Seven sorted times give index 3, the middle one.
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "cabinet-scan-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path base = pattern;
  struct Row {
    const char* what;
    const char* figure;
    int untypedEvery;
  };
  const Row rows[] = {{"none untyped", "none", 0},
                      {"one in four untyped", "quarter", 4},
                      {"all untyped", "all", 1}};
  std::printf("%-52s %14s\n", "isolation scan of 20,000 files (median of 7)", "ms");
  for (const Row& row : rows) {
    const fs::path root = base / row.figure;
    // writeGame puts index.html straight into `root` before it makes any folder.
    fs::create_directories(root);
    writeGame(root, row.untypedEvery);
    const double ms = medianMs(root);
    std::printf("%-52s %14.1f\n", row.what, ms);
    std::printf("figure isolation_scan_20000_files_%s_untyped_ms %.1f\n", row.figure, ms);
  }
  fs::remove_all(base);
  return 0;
}
