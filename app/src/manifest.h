#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cabinet::app {

// The "window" object of a manifest.
struct WindowManifest {
  std::optional<bool> fullscreen;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<bool> resizable;
};

// The optional cabinet.json beside a game's index.html.
struct Manifest {
  std::optional<std::string> appId;
  std::optional<std::string> title;
  // false: the game's sound goes on while the window is in the background.
  std::optional<bool> pauseAudioInBackground;
  // false: no COOP/COEP headers (frames and files of other sites need no
  // opt-in), and with them no SharedArrayBuffer, so no threads.
  std::optional<bool> crossOriginIsolated;
  std::optional<std::string> version;
  std::optional<std::string> icon;  // relative to the game folder
  std::vector<std::string> urlSchemes;
  WindowManifest window;
};

struct ManifestResult {
  std::optional<Manifest> manifest;  // empty on error; all fields empty without a file
  std::string error;
  // Keys the shell does not know, named so a typo does not pass silently.
  std::vector<std::string> warnings;
};

ManifestResult parseManifest(const std::string& text);
ManifestResult readManifest(const std::filesystem::path& webRoot);

// True for a URL scheme: a letter, then letters, digits, "+", "-" or ".".
bool isUrlScheme(const std::string& text);

}  // namespace cabinet::app
