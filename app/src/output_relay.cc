#include "output_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/unique_fd.h"
#include "console_log.h"
#include "engine_noise.h"

namespace cabinet::app {
namespace {

// A line longer than this is passed on in pieces.
constexpr std::size_t kLongestLine = 64 * 1024;

std::string startLine() {
  const std::time_t now = std::time(nullptr);
  char when[64] = "";
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string("--- cabinet started ") + when + " ---\n";
}

}  // namespace

struct OutputRelay::State {
  // One of the two streams: the pipe its writers now write to, and where its
  // lines go on to.
  struct Stream {
    base::UniqueFd read;
    base::UniqueFd original;
    std::string pending;
    bool filtered = false;
    EngineNoiseFilter noise;
  };
  Stream streams[2];
  base::UniqueFd stopRead;
  base::UniqueFd stopWrite;
  std::optional<ConsoleLog> log;
  std::thread thread;

  void pass(Stream& stream, std::string_view line) {
    // `line` ends with '\n', or is a long line's piece.
    if (stream.filtered) {
      std::string_view text = line;
      if (text.ends_with('\n')) text.remove_suffix(1);
      const auto verdict = stream.noise.next(text);
      if (verdict.heldBlank) emit(stream, "\n");
      if (!verdict.pass) return;
    }
    emit(stream, line);
  }
  void emit(Stream& stream, std::string_view bytes) {
    // Once the reader is gone (a closed pipe, a closed terminal) only the
    // log is written; the game goes on.
    if (stream.original && !base::writeAll(stream.original.get(), bytes).ok())
      stream.original.reset();
    if (log) log->append(bytes);
  }
  // Passes on every whole line read so far; `ended`: the rest too.
  void passLines(Stream& stream, bool ended) {
    std::size_t from = 0;
    if (!stream.filtered) {
      // Unfiltered, the whole lines read go on together.
      from = stream.pending.rfind('\n') + 1;  // 0 without one
      if (from > 0) emit(stream, std::string_view(stream.pending).substr(0, from));
    } else {
      for (std::size_t end; (end = stream.pending.find('\n', from)) != std::string::npos;
           from = end + 1)
        pass(stream, std::string_view(stream.pending).substr(from, end + 1 - from));
    }
    stream.pending.erase(0, from);
    if (stream.pending.size() >= kLongestLine || (ended && !stream.pending.empty())) {
      pass(stream, stream.pending + "\n");
      stream.pending.clear();
    }
    if (ended && stream.filtered && stream.noise.finish()) emit(stream, "\n");
  }
  // Reads what is there; false once the stream has no writer left.
  bool readFrom(Stream& stream) {
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(stream.read.get(), buffer, sizeof buffer);
      if (got > 0) {
        stream.pending.append(buffer, static_cast<std::size_t>(got));
        passLines(stream, false);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      const bool open = got < 0 && errno == EAGAIN;
      passLines(stream, false);
      return open;
    }
  }
  void run() {
    // A write to a reader that is gone fails with EPIPE here instead of
    // ending the shell (the signal stays pending on this thread only).
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    bool open[2] = {true, true};
    for (;;) {
      pollfd fds[3] = {{streams[0].read.get(), POLLIN, 0},
                       {streams[1].read.get(), POLLIN, 0},
                       {stopRead.get(), POLLIN, 0}};
      for (int i = 0; i < 2; ++i)
        if (!open[i]) fds[i].fd = -1;
      if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
      for (int i = 0; i < 2; ++i)
        if (open[i] && fds[i].revents) open[i] = readFrom(streams[i]);
      if (fds[2].revents || (!open[0] && !open[1])) break;
    }
    // The shell is ending: what its processes wrote until now is passed on.
    for (int i = 0; i < 2; ++i) {
      if (open[i]) readFrom(streams[i]);
      passLines(streams[i], true);
    }
  }
};

void OutputRelay::openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    // The lowest free number: this one, since those below are open.
    if (::open("/dev/null", O_RDWR | O_CLOEXEC) == fd) ::fcntl(fd, F_SETFD, 0);
  }
}

Result<std::unique_ptr<OutputRelay>> OutputRelay::start(const Options& options) {
  auto state = std::make_unique<State>();
  base::UniqueFd writeEnds[2];
  for (int i = 0; i < 2; ++i) {
    State::Stream& stream = state->streams[i];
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
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return fail("cannot relay the standard streams");
  state->stopRead = base::UniqueFd(stop[0]);
  state->stopWrite = base::UniqueFd(stop[1]);
  if (options.logFile) {
    state->log.emplace(*options.logFile);
    state->log->append(startLine());
  }

  std::fflush(nullptr);
  // From here on the shell and every process it starts write into the pipes
  // (dup2 leaves the new descriptors open across exec).
  if (::dup2(writeEnds[0].get(), STDOUT_FILENO) < 0 ||
      ::dup2(writeEnds[1].get(), STDERR_FILENO) < 0) {
    ::dup2(state->streams[0].original.get(), STDOUT_FILENO);
    ::dup2(state->streams[1].original.get(), STDERR_FILENO);
    return fail("cannot relay the standard streams");
  }
  State* running = state.get();
  state->thread = std::thread([running] { running->run(); });
  return std::unique_ptr<OutputRelay>(new OutputRelay(std::move(state)));
}

OutputRelay::OutputRelay(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputRelay::~OutputRelay() {
  std::fflush(nullptr);
  std::cout.flush();
  // The shell's own writes go straight out again; its web processes, if any
  // are still ending, lose what they write after this.
  ::dup2(state_->streams[0].original.get(), STDOUT_FILENO);
  ::dup2(state_->streams[1].original.get(), STDERR_FILENO);
  static_cast<void>(base::writeAll(state_->stopWrite.get(), "x"));
  state_->thread.join();
}

}  // namespace cabinet::app
