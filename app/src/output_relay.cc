#include "output_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "console_log.h"
#include "console_relay.h"

namespace cabinet::app {
namespace {

std::string startLine() {
  const std::time_t now = std::time(nullptr);
  char when[64] = "";
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string("--- cabinet started ") + when + " ---\n";
}

// In the relay's process: every descriptor but `keep` (and the standard
// three) closed, so the pipes' other ends reach their end of file once the
// shell's processes are gone, and the relay holds none of the shell's.
void closeAllBut(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (int fd : keep) {
    if (fd < 3) continue;
    if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(from, ~0u, 0);
}

[[noreturn]] void runRelay(ConsoleRelay::Stream out, ConsoleRelay::Stream err,
                           base::UniqueFd shellAlive, std::optional<ConsoleLog> log) {
  // A terminal's Ctrl+C, a closed terminal and the group's SIGTERM end the
  // shell; the relay ends after it, with its last lines passed on.
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_IGN);
  ::prctl(PR_SET_NAME, "cabinet-relay");
  ConsoleRelay relay(std::move(out), std::move(err), std::move(shellAlive), std::move(log));
  relay.run();
  ::_exit(0);
}

}  // namespace

void OutputRelay::openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    // The lowest free number: this one, since those below are open.
    if (::open("/dev/null", O_RDWR | O_CLOEXEC) == fd) ::fcntl(fd, F_SETFD, 0);
  }
}

Result<std::unique_ptr<OutputRelay>> OutputRelay::start(const Options& options) {
  ConsoleRelay::Stream streams[2];
  base::UniqueFd writeEnds[2];
  for (int i = 0; i < 2; ++i) {
    ConsoleRelay::Stream& stream = streams[i];
    stream.filtered = i == 1 && !options.verbose;
    stream.original =
        base::UniqueFd(::fcntl(i == 0 ? STDOUT_FILENO : STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    int ends[2];
    if (!stream.original || ::pipe2(ends, O_CLOEXEC) != 0)
      return fail("cannot relay the standard streams");
    stream.read = base::UniqueFd(ends[0]);
    writeEnds[i] = base::UniqueFd(ends[1]);
    ::fcntl(stream.read.get(), F_SETFL, O_NONBLOCK);
  }
  int alive[2];
  if (::pipe2(alive, O_CLOEXEC) != 0) return fail("cannot relay the standard streams");
  base::UniqueFd aliveRead(alive[0]), aliveWrite(alive[1]);
  std::optional<ConsoleLog> log;
  std::filesystem::path logFile;
  std::string notice;
  if (options.logFile) {
    log.emplace(*options.logFile);
    logFile = log->file();
    notice = log->notice();
    log->append(startLine());
  }

  std::fflush(nullptr);
  std::cout.flush();
  const pid_t relay = ::fork();
  if (relay < 0) return fail("cannot relay the standard streams");
  if (relay == 0) {
    std::vector<int> keep = {streams[0].read.get(), streams[0].original.get(),
                             streams[1].read.get(), streams[1].original.get(), aliveRead.get()};
    if (log && log->fd() >= 0) keep.push_back(log->fd());
    closeAllBut(keep);
    // What closeAllBut closed is not closed again by these owners.
    static_cast<void>(writeEnds[0].release()), static_cast<void>(writeEnds[1].release());
    static_cast<void>(aliveWrite.release());
    runRelay(std::move(streams[0]), std::move(streams[1]), std::move(aliveRead), std::move(log));
  }
  log.reset();

  // From here on the shell and every process it starts write into the pipes
  // (dup2 leaves the new descriptors open across exec).
  base::UniqueFd originals[2] = {std::move(streams[0].original), std::move(streams[1].original)};
  if (::dup2(writeEnds[0].get(), STDOUT_FILENO) < 0 ||
      ::dup2(writeEnds[1].get(), STDERR_FILENO) < 0) {
    ::dup2(originals[0].get(), STDOUT_FILENO);
    ::dup2(originals[1].get(), STDERR_FILENO);
    aliveWrite.reset();
    ::waitpid(relay, nullptr, 0);
    return fail("cannot relay the standard streams");
  }
  // The shell's own last lines are in the pipe, not in its buffer, when it dies.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!notice.empty()) std::cerr << "cabinet: " << notice << "\n";
  return std::unique_ptr<OutputRelay>(
      new OutputRelay(relay, std::move(aliveWrite), originals, std::move(logFile)));
}

OutputRelay::OutputRelay(pid_t relay, base::UniqueFd shellAlive, base::UniqueFd originals[2],
                         std::filesystem::path logFile)
    : relay_(relay), shellAlive_(std::move(shellAlive)), logFile_(std::move(logFile)) {
  originals_[0] = std::move(originals[0]);
  originals_[1] = std::move(originals[1]);
}

OutputRelay::~OutputRelay() {
  std::fflush(nullptr);
  std::cout.flush();
  // The shell's own writes go straight out again; its web processes, if any
  // are still ending, lose what they write after this.
  ::dup2(originals_[0].get(), STDOUT_FILENO);
  ::dup2(originals_[1].get(), STDERR_FILENO);
  shellAlive_.reset();
  while (::waitpid(relay_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace cabinet::app
