#include "help.h"

#include "manifest.h"
#include "shell_configuration.h"

namespace cabinet::app {

std::string helpText(const CommandLine& line, const std::filesystem::path& defaultWebRoot) {
  if (!line.launcher) return usageText();
  // A manifest the shell would refuse still names the game as far as it can.
  const Manifest manifest = readManifest(line.webRoot.value_or(defaultWebRoot)).manifest;
  return playerUsageText({.command = *line.launcher,
                          .title = manifest.title.value_or(kDefaultTitle),
                          .appId = line.appId.value_or(manifest.appId.value_or(kDefaultAppId)),
                          .urlSchemes = manifest.urlSchemes,
                          .desktopOptions = line.launcherDesktop,
                          .all = line.helpAll});
}

}  // namespace cabinet::app
