#pragma once

#include <filesystem>
#include <iosfwd>

#include "shell_configuration.h"

namespace cabinet::app {

// What the packer asks: the manifest of `game` as the shell reads it, or the
// shell's refusal on `errors`; answers the exit status.
int checkManifest(const std::filesystem::path& game, const ShellEnvironment& environment,
                  std::ostream& out, std::ostream& errors);

// The key declarations (`cabinet --manifest-keys`) and their JSON Schema
// (`cabinet --manifest-schema`), as JSON on `out`.
void printManifestKeys(std::ostream& out);
void printManifestSchema(std::ostream& out);

}  // namespace cabinet::app
