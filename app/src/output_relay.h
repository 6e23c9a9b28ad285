#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "cabinet/base/result.h"

namespace cabinet::app {

// Stands between the shell's standard output and error (and so those of its
// web processes, which inherit them, where the game's console lines are
// written) and where they went: every line of either is passed on as it
// comes and kept in the console log, except the engine's noise on standard
// error, which is dropped unless `verbose`. Started before the first web
// process; ended (everything still readable passed on) before the shell exits.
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

  [[nodiscard]] static Result<std::unique_ptr<OutputRelay>> start(const Options& options);
  ~OutputRelay();
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;

 private:
  struct State;
  explicit OutputRelay(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace cabinet::app
