#include "cabinet/bridge/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace cabinet::bridge {
namespace {

// The process's log, to its standard error (or a test's sink): one for the
// process, not a game's state.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& logSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void logLine(std::initializer_list<std::string_view> items) {
  std::string line;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) line += ' ';
    line += item;
    first = false;
  }
  std::lock_guard lock(logMutex());
  if (logSink()) {
    logSink()(line);
    return;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(logMutex());
  return std::exchange(logSink(), std::move(sink));
}

}  // namespace cabinet::bridge
