#include "cabinet/app/application.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "command_line.h"
#include "console_log.h"
#include "help.h"
#include "manifest_check.h"
#include "output_relay.h"
#include "process_wide_state.h"
#include "session_bus.h"
#include "shell.h"
#include "shell_configuration.h"
#include "storage_container.h"

namespace cabinet::app {
namespace {

constexpr int kUsageError = 2;
constexpr int kRunError = 1;

// The bundled game: installed beside an installed binary, else the source tree's.
std::filesystem::path bundledGame() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && exe.parent_path() == std::filesystem::path(CABINET_INSTALL_BINDIR))
    return CABINET_INSTALLED_GAME_DIR;
  return CABINET_SOURCE_GAME_DIR;
}

bool hasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int noDisplay() {
  std::cerr << "cabinet: no display to open the game's window on (neither DISPLAY nor\n"
               "WAYLAND_DISPLAY works). On a machine without a screen, run it under\n"
               "xvfb-run, e.g.: xvfb-run -a cabinet --screenshot shot.png\n";
  return kRunError;
}

}  // namespace

int runApplication(int argc, char** argv, std::vector<bridge::ServiceFactory> extraServices) {
  OutputRelay::openClosedStandardStreams();
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  Result<CommandLine> parsed = parseCommandLine(args);
  if (!parsed.ok()) {
    std::cerr << usageErrorText(args, parsed.error().message);
    return kUsageError;
  }
  if (parsed->help || parsed->helpAll) {
    std::cout << helpText(*parsed, bundledGame());
    return 0;
  }

  const char* dataHome = g_get_user_data_dir();
  if (parsed->checkManifest) return checkManifest(*parsed->checkManifest, std::cout, std::cerr);
  if (parsed->manifestKeys) return printManifestKeys(std::cout), 0;
  if (parsed->manifestSchema) return printManifestSchema(std::cout), 0;
  Result<ResolvedShell> resolved = resolveShellConfiguration(*parsed, {dataHome, bundledGame()});
  if (!resolved.ok()) {
    // A refused manifest gives a line per problem.
    std::istringstream lines(resolved.error().message);
    for (std::string line; std::getline(lines, line);) std::cerr << "cabinet: " << line << "\n";
    return kUsageError;
  }
  for (const std::string& warning : resolved->warnings) std::cerr << "cabinet: " << warning << "\n";
  ShellConfiguration& configuration = resolved->configuration;

  // Before GTK opens the display and before the first web process.
  ProcessWideState process(configuration);
  if (!hasDisplay()) return noDisplay();
  // Before the toolkit and the engine look for a session bus; ended after
  // the last window (declared before the shell, it outlives it).
  Result<std::unique_ptr<SessionBus>> sessionBus =
      SessionBus::startUnlessPresent(configuration.appId);
  if (!sessionBus.ok()) std::cerr << "cabinet: " << sessionBus.error().message << "\n";
  if (!gtk_init_check()) return noDisplay();
  settleIsolation(*resolved);  // the scan of the game's files ran meanwhile
  process.allowSharedMemory(configuration.crossOriginIsolated);

  if (std::error_code error = createStorageContainer(configuration.dataDir)) {
    std::cerr << "cabinet: cannot create the storage folders in " << configuration.dataDir.string()
              << ": " << error.message() << "\n";
    return kRunError;
  }
  if (Result<> relayed =
          process.relayOutput(consoleLogPath(configuration.dataDir), configuration.verbose);
      !relayed)
    std::cerr << "cabinet: " << relayed.error().message << "\n";
  configuration.consoleLog = process.consoleLog();

  // Declared after the process's state, so gone before it.
  Shell shell(std::move(configuration), std::move(extraServices), &process);
  return shell.run(argc > 0 ? argv[0] : "cabinet");
}

}  // namespace cabinet::app
