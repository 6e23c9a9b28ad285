#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "cabinet/base/result.h"
#include "cabinet/base/unique_fd.h"

namespace cabinet::app {

// Stands between the shell's standard output and error (and so those of its
// web processes, which inherit them, where the game's console lines are
// written) and where they went: every line of either is passed on as it
// comes and kept in the console log, except the engine's noise on standard
// error, which is dropped unless `verbose`. The relay is a small process of
// its own (see ConsoleRelay), so a shell that dies of a signal loses none of
// what it wrote. Started before the first web process; ended (everything
// still readable passed on) before the shell exits.
class OutputRelay {
 public:
  struct Options {
    std::optional<std::filesystem::path> logFile;  // none: nothing kept
    bool verbose = false;
  };

  // First thing at start: a standard stream the shell was started without
  // is opened on /dev/null, or the first file opened takes its number and the
  // relay (and every write meant for that stream) would land in it.
  static void openClosedStandardStreams();

  // When the log cannot be kept where asked, says once on standard error
  // where it is kept instead, or that it is not.
  [[nodiscard]] static Result<std::unique_ptr<OutputRelay>> start(const Options& options);
  ~OutputRelay();
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;

  // Where the console is logged; empty when nowhere.
  const std::filesystem::path& logFile() const noexcept { return logFile_; }

 private:
  OutputRelay(pid_t relay, base::UniqueFd shellAlive, base::UniqueFd originals[2],
              std::filesystem::path logFile);

  pid_t relay_;
  base::UniqueFd shellAlive_;  // its end of file tells the relay the shell is gone
  base::UniqueFd originals_[2];
  std::filesystem::path logFile_;
};

}  // namespace cabinet::app
