#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace cabinet::app {

// The shell's note that a game of "auto" isolation reached for shared memory
// while served without it: DIR/isolation beside the console log, out of every
// service's reach, private (0600), naming the game's folder and version, so
// the next start of that same game is served isolated from its first load. A
// game moved elsewhere, or a new version of it, is looked at afresh.
inline std::filesystem::path isolationRecordPath(const std::filesystem::path& dataDir) {
  return dataDir / "isolation";
}

// Whether the container's note names this folder and version.
bool isolationRecorded(const std::filesystem::path& dataDir, const std::filesystem::path& webRoot,
                       std::string_view version);

// Writes the note (replacing one of another folder or version), whole or not
// at all, never through a link planted at its place.
[[nodiscard]] std::error_code recordIsolation(const std::filesystem::path& dataDir,
                                              const std::filesystem::path& webRoot,
                                              std::string_view version);

}  // namespace cabinet::app
