#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cabinet/base/result.h"

namespace cabinet::app {

// The "window" object of a manifest.
struct WindowManifest {
  std::optional<bool> fullscreen;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<bool> resizable;
};

struct Developer {
  std::string name;
  std::string email;  // the package's maintainer
};

struct Screenshot {
  std::string url;
  std::optional<std::string> caption;
};

struct Release {
  std::string version;
  std::string date;  // YYYY-MM-DD
  std::optional<std::string> description;
};

// Code of others the game carries, for its notices.
struct Library {
  std::vector<std::string> files;    // patterns of paths in the game folder (* and ?)
  std::vector<std::string> holders;  // "2017 The xterm.js authors"
  std::string license;               // an SPDX expression
  std::string licenseFile;           // its text, in the game folder
};

// The optional cabinet.json beside a game's index.html.
struct Manifest {
  std::optional<std::string> appId;
  std::optional<std::string> title;
  // false: the game's sound goes on while the window is in the background.
  std::optional<bool> pauseAudioInBackground;
  // false: no COOP/COEP headers (frames and files of other sites need no
  // opt-in), and with them no SharedArrayBuffer, so no threads. Empty when
  // absent or "auto": the shell decides.
  std::optional<bool> crossOriginIsolated;
  // The 2D canvas drawn by the GPU; empty: the shell decides by engine version.
  std::optional<bool> canvasAcceleration;
  std::optional<std::string> version;
  std::optional<std::string> icon;  // relative to the game folder
  std::vector<std::string> urlSchemes;
  WindowManifest window;
  // What packages and stores show; the shell itself runs without them.
  std::optional<std::string> command;  // the launcher's name
  std::optional<Developer> developer;
  std::optional<std::string> license;  // an SPDX expression
  std::vector<Library> libraries;
  std::optional<std::string> homepage;
  std::optional<std::string> summary;
  std::optional<std::string> description;  // paragraphs split by blank lines
  std::vector<std::string> categories;     // freedesktop categories besides Game
  std::vector<std::string> keywords;
  std::vector<Screenshot> screenshots;
  std::vector<std::pair<std::string, std::string>> contentRating;  // OARS 1.1
  std::vector<Release> releases;
  std::optional<bool> network;  // the Flatpak asks for the network only then
};

// Something wrong with a manifest, as --check-manifest lists it.
struct ManifestProblem {
  std::string key;      // "window.width"; "" for the file as a whole
  bool error = false;   // the shell does not run the game
  bool store = false;   // a value only packing needs
  std::string message;  // one line, control characters escaped
};

// A manifest as the shell reads it: the values it takes, and every problem
// (a refused value is left out of `manifest`).
struct ManifestReading {
  Manifest manifest;  // all fields empty without a file
  std::vector<ManifestProblem> problems;
  // The icon, absolute, when it is a file inside the game folder.
  std::optional<std::filesystem::path> iconFile;

  // True when a problem stops the shell.
  bool refused() const;
};

// Every problem of `text` at once, in file order.
ManifestReading parseManifest(const std::string& text);
// No file is an empty manifest; a file that cannot be read is an error with
// the key "". The icon is looked for in `webRoot` too.
ManifestReading readManifest(const std::filesystem::path& webRoot);

// The line the shell prints about `problem` of the manifest `file` (after
// "cabinet: "): a refusal names the file's path, a warning "cabinet.json".
std::string problemLine(const ManifestProblem& problem, const std::filesystem::path& file);

// The manifest as JSON with the keys it holds, for the packer.
std::string manifestToJson(const Manifest& manifest);

// True for a URL scheme: a letter, then letters, digits, "+", "-" or ".".
bool isUrlScheme(const std::string& text);

// Why a game may not claim `scheme`, or nothing when it may.
[[nodiscard]] std::optional<std::string> urlSchemeRefusal(std::string_view scheme);

// The rules' tables, which web/cabinet.schema.json repeats.
std::span<const std::string_view> reservedUrlSchemes();
std::span<const std::string_view> gameCategories();
std::span<const std::string_view> contentRatingIds();

}  // namespace cabinet::app
