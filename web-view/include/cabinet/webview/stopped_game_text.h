#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <string>
#include <vector>

// What the stopped-game screen says, apart from its widgets: loads no GTK
// and is tested without a display.

namespace cabinet::webview {

// Where a player whose game stopped can turn; empty fields are left out.
struct StoppedGameHelp {
  std::string gameTitle;
  std::string homepage;
  std::string developerName;
  std::string developerEmail;
  std::filesystem::path consoleLog;  // what the game printed; empty: not kept
};

// The words of the screen.
struct StoppedGameText {
  std::string heading;
  std::string what;               // what happened, in a player's words
  std::vector<std::string> help;  // one line each
};

StoppedGameText stoppedGameText(const StoppedGameHelp& help,
                                WebKitWebProcessTerminationReason reason);

}  // namespace cabinet::webview
