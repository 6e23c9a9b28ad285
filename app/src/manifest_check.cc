#include "manifest_check.h"

#include <ostream>

#include "manifest.h"
#include "manifest_keys.h"

namespace cabinet::app {

int checkManifest(const std::filesystem::path& game, const ShellEnvironment& environment,
                  std::ostream& out, std::ostream& errors) {
  CommandLine check;
  check.webRoot = game;
  Result<ResolvedShell> resolved = resolveShellConfiguration(check, environment);
  Result<ManifestReading> reading = readManifest(game);
  if (!resolved.ok() || !reading.ok()) {
    errors << "cabinet: " << (resolved.ok() ? reading.error() : resolved.error()).message << "\n";
    return 2;
  }
  for (const std::string& warning : resolved->warnings) errors << "cabinet: " << warning << "\n";
  out << manifestToJson(reading->manifest) << "\n";
  return 0;
}

void printManifestKeys(std::ostream& out) {
  out << manifestKeysJson().dump(2) << "\n";
}

void printManifestSchema(std::ostream& out) {
  out << manifestSchema().dump(2) << "\n";
}

}  // namespace cabinet::app
