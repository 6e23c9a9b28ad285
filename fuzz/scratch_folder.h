#pragma once

// A temporary folder for one fuzzer process, named after its pid. libFuzzer
// does not always end through the static destructors that remove it, so each
// new run first removes the folders of runs whose process is gone.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace cabinet::fuzz {

inline std::filesystem::path makeScratchFolder(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path parent = fs::temp_directory_path();
  const std::string prefix = "cabinet-fuzz-" + name + "-";
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.rfind(prefix, 0) != 0) continue;
    const long pid = std::strtol(entry.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
  std::string pattern = (parent / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "no temporary folder\n");
    std::abort();
  }
  return fs::canonical(pattern);
}

}  // namespace cabinet::fuzz
