// Runs a command and writes the peak resident memory (VmHWM, KiB) of it and of
// the engine's processes among its descendants, the largest of each kind:
//   cabinet-assets-peak-rss OUT -- COMMAND...
// OUT gets the lines "shell KIB", "web KIB" and "network KIB" (-1: not seen).
// Polled: a peak is kept by the kernel, so the last sample before a process
// ends holds all but its last few milliseconds.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

long peakKiB(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Entry {
  std::string parent, name;
};

std::map<std::string, Entry> processTable() {
  std::map<std::string, Entry> table;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size())
      continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, parent;
    rest >> state >> parent;
    table[pid] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  return table;
}

bool descends(const std::map<std::string, Entry>& table, std::string pid, const std::string& top) {
  for (int depth = 0; depth < 16; ++depth) {
    auto found = table.find(pid);
    if (found == table.end()) return false;
    if (found->second.parent == top) return true;
    pid = found->second.parent;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: %s OUT -- COMMAND...\n", argv[0]);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  const std::string top = std::to_string(child);
  long shell = -1, web = -1, network = -1;
  int status = 0;
  for (;;) {
    shell = std::max(shell, peakKiB(top));
    const auto table = processTable();
    for (const auto& [pid, entry] : table) {
      const bool isWeb = entry.name.rfind("WebKitWebProces", 0) == 0;
      const bool isNetwork = entry.name.rfind("WebKitNetworkPr", 0) == 0;
      if ((isWeb || isNetwork) && descends(table, pid, top)) {
        long& kind = isWeb ? web : network;
        kind = std::max(kind, peakKiB(pid));
      }
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ofstream(argv[1]) << "shell " << shell << "\nweb " << web << "\nnetwork " << network << "\n";
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
