#pragma once

#include <string_view>

namespace cabinet::app {

// Lines the web engine and the libraries under it print that neither a player
// nor the game's makers can act on: media plugins a machine lacks, its sound
// card probes, a session bus the sandboxed web process cannot reach. Left out
// of the shell's standard error unless --verbose.
bool isEngineNoise(std::string_view line);

// Filters a stream of lines: a blank line is held until the next one, since
// GLib's warnings come each after a blank line of their own.
class EngineNoiseFilter {
 public:
  // Whether `line` (no '\n') is passed on; a held blank line is passed
  // first when `heldBlank` is set on return.
  struct Verdict {
    bool heldBlank = false;  // pass a blank line before this one
    bool pass = false;
  };
  Verdict next(std::string_view line);
  // At the stream's end: whether a held blank line is still to be passed.
  bool finish();

 private:
  bool holding_ = false;
};

}  // namespace cabinet::app
