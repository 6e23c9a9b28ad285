#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <string_view>

#include "cabinet/base/unique_fd.h"
#include "console_log.h"
#include "engine_noise.h"

namespace cabinet::app {

// The loop of the relay's own process: reads what the shell and its web
// processes write to their standard output and error, and passes each line
// on to where those went and into the console log. Every line is escaped as
// printed text; in the log each begins with its time. It ends when both
// streams have no writer left, or once the shell is gone (`shellAlive`
// reads end of file) and what was written until then is passed on: the
// last lines of a shell that dies of a signal are kept.
class ConsoleRelay {
 public:
  struct Stream {
    base::UniqueFd read;      // the pipe's end, non-blocking
    base::UniqueFd original;  // where the lines go on to
    bool filtered = false;    // engine noise left out
  };
  ConsoleRelay(Stream out, Stream err, base::UniqueFd shellAlive, std::optional<ConsoleLog> log);

  void run();

 private:
  struct Side {
    Stream stream;
    std::string pending;
    bool continued = false;  // the next line goes on from a long line's piece
    bool open = true;
    EngineNoiseFilter noise;
    std::string shown, logged;  // what one read gave, written at once
  };
  void readFrom(Side& side);
  void passLines(Side& side, bool ended);
  void pass(Side& side, std::string_view line, bool continued);
  void emit(Side& side, std::string_view line);
  void flush(Side& side);

  Side sides_[2];
  base::UniqueFd shellAlive_;
  std::optional<ConsoleLog> log_;
};

// "2027-01-04T00:12:03.456Z": the time a log line is stamped with, in UTC
// (now, or `when`). Takes no lock, so the relay may call it after a fork.
std::string logTimeStamp();
std::string logTimeStamp(const timespec& when);

}  // namespace cabinet::app
