#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cabinet::app {

// The optional cabinet.json beside a game's index.html.
struct Manifest {
  std::optional<std::string> appId;
  std::optional<std::string> title;
  // false: the game's sound goes on while the window is in the background.
  std::optional<bool> pauseAudioInBackground;
};

struct ManifestResult {
  std::optional<Manifest> manifest;  // empty on error; all fields empty without a file
  std::string error;
};

ManifestResult parseManifest(const std::string& text);
ManifestResult readManifest(const std::filesystem::path& webRoot);

}  // namespace cabinet::app
