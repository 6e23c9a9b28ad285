/*
 * Reports this process's memory and that of the web process serving its page, all read from procfs
 * at the time of the call. One scan of /proc gives a snapshot of pid, parent, name and start time.
 * The web process is picked from it by walking parent links up to this process, and its status
 * file is then read by pid. Nothing is cached, so a web process that replaces another is found by
 * the next report.
 */
#include "process_memory.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cabinet::bench {
namespace {

// The kernel writes these lines as a name, a colon, padding, a number and "kB"; stol skips the
// padding and stops at the unit. A process that has gone, or a field it lacks, gives -1.
long statusField(const std::string& pid, const std::string& field) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

struct ProcessEntry {
  std::string pid, parent, name;
  unsigned long long started = 0;  // clock ticks after boot
};

std::vector<ProcessEntry> processes() {
  std::vector<ProcessEntry> list;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // The name may itself hold spaces or parentheses, so it ends at the last ')' of the line.
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    // Skipping ") " puts the state at index 0, the parent pid at 1 and the start time at 19.
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 20) continue;
    list.push_back({pid, fields[1], name, std::stoull(fields[19])});
  }
  return list;
}

// The newest WebKitWebProcess among this process's descendants (the sandbox
// puts one process between them): the page's, when it left an older one.
std::string webProcess() {
  const auto list = processes();
  const std::string self = std::to_string(getpid());
  auto descends = [&](std::string pid) {
    // A pid absent from the snapshot leaves the parent empty and ends the walk; the limit of 8
    // bounds it in any case.
    for (int depth = 0; depth < 8 && !pid.empty(); ++depth) {
      std::string parent;
      for (const auto& p : list)
        if (p.pid == pid) parent = p.parent;
      if (parent == self) return true;
      pid = parent;
    }
    return false;
  };
  const ProcessEntry* newest = nullptr;
  for (const auto& p : list) {
    // The kernel cuts a process name to 15 characters, hence the missing last "s".
    if (p.name.rfind("WebKitWebProces", 0) == 0 && descends(p.pid) &&
        (!newest || p.started > newest->started))
      newest = &p;
  }
  return newest ? newest->pid : "";
}

}  // namespace

bridge::Json memoryReport() {
  const std::string web = webProcess();
  return bridge::Json{{"shellHwmKiB", statusField("self", "VmHWM")},
                      {"shellRssKiB", statusField("self", "VmRSS")},
                      {"webHwmKiB", web.empty() ? -1 : statusField(web, "VmHWM")},
                      {"webRssKiB", web.empty() ? -1 : statusField(web, "VmRSS")}};
}

}  // namespace cabinet::bench
