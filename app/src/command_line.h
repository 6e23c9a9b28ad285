#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cabinet/base/result.h"

namespace cabinet::app {

// What the command line asks for:
//   cabinet [--data-dir DIR] [--app-id ID] [--port PORT] [--windowed]
//           [--inspect] [--screenshot FILE] [--verbose] [WEB_ROOT] [URL...]
//   cabinet --check-manifest GAME_DIR
//   cabinet --manifest-keys | --manifest-schema
// A packed game's launcher adds --launcher COMMAND (and --launcher-desktop
// when it installs the game into the desktop itself): --help is then the
// player's, --help-all the player's and the developer's.
struct CommandLine {
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::string> appId;
  std::optional<int> port;  // 0: any free port
  bool windowed = false;
  bool inspect = false;
  bool help = false;
  bool helpAll = false;
  std::optional<std::string> launcher;  // the packed game's command
  bool launcherDesktop = false;         // it offers --install-desktop, --uninstall-desktop
  // The engine's own messages (media plugins, D-Bus) on standard error too.
  bool verbose = false;
  std::optional<std::filesystem::path> screenshot;
  // Check the game's manifest as the shell reads it, print it as JSON, quit.
  std::optional<std::filesystem::path> checkManifest;
  bool manifestKeys = false;    // print the manifest's key declarations as JSON, quit
  bool manifestSchema = false;  // print web/cabinet.schema.json as the declarations give it
  std::optional<std::filesystem::path> webRoot;
  std::vector<std::string> urls;
};

// Parses the arguments after the program name. The first argument that is no
// option and no URL is the web root; every URL is a deep link.
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

// True when `text` starts with a URI scheme ("name:").
bool looksLikeUrl(const std::string& text);

// The shell's own help, for the game's developer.
std::string usageText();

// What a player of a packed game is told by COMMAND --help.
struct PlayerHelp {
  std::string command;
  std::string title;
  std::string appId;
  std::vector<std::string> urlSchemes;
  bool desktopOptions = false;
  bool all = false;  // --help-all: the developer's options after the player's
};
std::string playerUsageText(const PlayerHelp& help);

// What a command line the shell cannot read gets: the message, and the
// shell's help, or for a packed game's launcher a pointer to its own.
std::string usageErrorText(const std::vector<std::string>& args, const std::string& message);

}  // namespace cabinet::app
