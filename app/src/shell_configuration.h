#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "cabinet/base/result.h"
#include "command_line.h"

namespace cabinet::app {

inline constexpr const char* kDefaultAppId = "org.cabinet.Demo";
inline constexpr const char* kDefaultTitle = "Cabinet";
inline constexpr int kDefaultWindowWidth = 1024;
inline constexpr int kDefaultWindowHeight = 720;

// Everything the shell runs with, once the command line, the game's manifest
// and the environment are put together.
struct ShellConfiguration {
  std::string appId;
  std::string title;
  std::filesystem::path webRoot;  // absolute
  std::filesystem::path dataDir;  // absolute
  int port = 0;                   // of the app's origin, http://127.0.0.1:PORT
  bool crossOriginIsolated = true;
  // The manifest's true or false, which decides alone: a page that reaches
  // for shared memory is then never started again isolated.
  bool isolationFromManifest = false;
  std::string version;    // the manifest's; empty: none
  bool windowed = false;  // --windowed, or the manifest's window.fullscreen false
  int windowWidth = kDefaultWindowWidth;
  int windowHeight = kDefaultWindowHeight;
  bool resizable = true;
  std::optional<std::filesystem::path> icon;  // absolute, inside the web root
  bool inspect = false;
  std::optional<std::filesystem::path> screenshot;
  std::vector<std::string> urls;
  bool pauseAudioInBackground = true;
  std::optional<bool> canvasAcceleration;
  std::string homepage;       // the manifest's; empty: none
  std::string developerName;  // the manifest's developer; empty: none
  std::string developerEmail;
  bool verbose = false;              // --verbose: the engine's own messages too
  std::filesystem::path consoleLog;  // where the relay logs the console; empty: nowhere
};

struct ShellEnvironment {
  std::filesystem::path userDataDir;     // $XDG_DATA_HOME
  std::filesystem::path defaultWebRoot;  // the bundled game
};

// A configuration and what the player is told about it.
struct ResolvedShell {
  ShellConfiguration configuration;
  std::vector<std::string> warnings;
  // Whether the game needs isolation, when its files decide ("auto", and no
  // note of an earlier start): looked for on a thread of its own, so that
  // the scan runs while GTK opens its display. See settleIsolation.
  std::future<bool> isolationScan;
};

// The app id comes from --app-id, else the manifest, else the default; the
// data dir from --data-dir, else the user data dir and the app id. An icon
// that is missing or outside the web root is warned about and left out. A
// refused manifest fails with every problem of it, one line each.
Result<ResolvedShell> resolveShellConfiguration(const CommandLine& line,
                                                const ShellEnvironment& environment);

// Waits for the scan of the game's files, if one runs, and puts its answer
// in the configuration's crossOriginIsolated.
void settleIsolation(ResolvedShell& resolved);

}  // namespace cabinet::app
