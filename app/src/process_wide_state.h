#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cabinet/base/result.h"
#include "shell_configuration.h"

namespace cabinet::app {

class OutputRelay;

// What a process holds once, whatever game it runs, set here for the game
// the process was started for and nowhere else; a Shell holds only what is
// its own game's. Each is the process's for the reason beside it:
// - the program name: the window class on X11, which the desktop matches to
//   the game's desktop entry, and GLib's application name;
// - the sound server's properties (PULSE_PROP_OVERRIDE): the sound library
//   reads them from the environment of each process that plays, which the
//   web processes inherit;
// - the engine's shared-memory switch (JSC_useSharedArrayBuffer): read from
//   the environment when the first web process starts;
// - the output relay: a process has one standard output and error, which
//   the web processes inherit;
// - the default window icon: GTK keeps one for every window of the process.
// Made by runApplication before GTK starts; lives until the last window has
// gone. Main thread.
class ProcessWideState {
 public:
  explicit ProcessWideState(const ShellConfiguration& game);
  ~ProcessWideState();
  ProcessWideState(const ProcessWideState&) = delete;
  ProcessWideState& operator=(const ProcessWideState&) = delete;

  // Passes standard output and error on through the game's console log;
  // before the first web process, which inherits them. The reason when it
  // cannot (the process's streams then stay as they were).
  [[nodiscard]] Result<> relayOutput(const std::filesystem::path& consoleLog, bool verbose);
  // Whether web processes started from now on define SharedArrayBuffer;
  // before the first, and again when a game is started again isolated.
  void allowSharedMemory(bool allowed);

  // Where the relay logs the console; empty when nowhere (or not relayed).
  std::filesystem::path consoleLog() const;

  // Gives every window the game's icon once `view` has committed its first
  // page (the lookup reads the icon theme's folders whole, some 30 ms: off
  // the way to the first frame); at once when there is no view.
  void useGameIconOnceCommitted(WebKitWebView* view);

 private:
  void useGameIcon();
  void stopWaitingForTheView();

  std::string appId_;
  std::optional<std::filesystem::path> icon_;
  std::unique_ptr<OutputRelay> relay_;
  // Waited on for the icon; not kept alive for it (null once it has gone).
  WebKitWebView* iconView_ = nullptr;
  gulong iconHandler_ = 0;
};

}  // namespace cabinet::app
