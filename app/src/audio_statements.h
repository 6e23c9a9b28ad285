#pragma once

#include <string_view>

namespace cabinet::app {

// Evaluated in the game on every move out of and back into the foreground.
// Optional access keeps them harmless in pages without an audio engine.
inline constexpr std::string_view kPauseStatement = "window.audioEngine?.pauseAll?.();";
inline constexpr std::string_view kResumeStatement = "window.audioEngine?.resumeAll?.();";

}  // namespace cabinet::app
