#pragma once

#include <filesystem>
#include <iosfwd>

namespace cabinet::app {

// What the packer asks (`cabinet --check-manifest GAME`): on `out` one JSON
// object, {"manifest": the keys the shell takes, "problems": [{"key", "level":
// "error"/"warning", "store", "message"}, ...]}, every problem at once in file
// order; on `errors` a line per problem. Answers the exit status: 0 when the
// shell would run the game, 2 when it would not.
int checkManifest(const std::filesystem::path& game, std::ostream& out, std::ostream& errors);

// The key declarations (`cabinet --manifest-keys`) and their JSON Schema
// (`cabinet --manifest-schema`), as JSON on `out`.
void printManifestKeys(std::ostream& out);
void printManifestSchema(std::ostream& out);

}  // namespace cabinet::app
