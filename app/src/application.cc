#include "cabinet/app/application.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "command_line.h"
#include "console_log.h"
#include "manifest_check.h"
#include "output_relay.h"
#include "shell.h"
#include "shell_configuration.h"
#include "sound_identity.h"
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
    std::cerr << "cabinet: " << parsed.error().message << "\n\n" << usageText();
    return kUsageError;
  }
  if (parsed->help) {
    std::cout << usageText();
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

  // On X11 the window's class is the program name: the app id lets the desktop
  // match the window to the game's desktop entry.
  g_set_prgname(configuration.appId.c_str());
  nameSoundStreams(configuration.title, configuration.appId);
  if (!hasDisplay() || !gtk_init_check()) return noDisplay();
  settleIsolation(*resolved);  // the scan of the game's files ran meanwhile
  // The engine defines SharedArrayBuffer only with this option, which must be
  // in the environment before its first web process starts. Threads need it;
  // it is safe only in a cross-origin isolated page.
  if (configuration.crossOriginIsolated) g_setenv("JSC_useSharedArrayBuffer", "1", TRUE);

  if (std::error_code error = createStorageContainer(configuration.dataDir)) {
    std::cerr << "cabinet: cannot create the storage folders in " << configuration.dataDir.string()
              << ": " << error.message() << "\n";
    return kRunError;
  }

  // Before the first web process, which inherits the streams; ended after
  // the last window (declared before the shell, it outlives it).
  Result<std::unique_ptr<OutputRelay>> relay =
      OutputRelay::start({consoleLogPath(configuration.dataDir), configuration.verbose});
  if (!relay.ok()) std::cerr << "cabinet: " << relay.error().message << "\n";
  Shell shell(std::move(configuration), std::move(extraServices));
  return shell.run(argc > 0 ? argv[0] : "cabinet");
}

}  // namespace cabinet::app
