/*
 * Turns the reading of one game folder into a report for a packer: JSON on one stream, a line per
 * problem on the other, and an exit status. checkManifest gathers the problems first, its own
 * after those of readManifest, then writes both forms from that one list. The two print functions
 * dump the key table and its schema as JSON.
 */
#include "manifest_check.h"

#include <ostream>

#include "cabinet/base/text.h"
#include "manifest.h"
#include "manifest_keys.h"

namespace cabinet::app {

int checkManifest(const std::filesystem::path& game, std::ostream& out, std::ostream& errors) {
  namespace fs = std::filesystem;
  std::error_code error;
  ManifestReading reading;
  // With the error_code overload a path that cannot be examined counts as no folder instead of
  // throwing.
  if (!fs::is_directory(game, error)) {
    reading.problems.push_back(
        {"", true, false, base::escapeControls("the game folder is missing: " + game.string())});
  } else {
    reading = readManifest(game);
    if (!fs::is_regular_file(game / "index.html", error))
      reading.problems.push_back(
          {"", true, false,
           base::escapeControls("no index.html in the game folder " + game.string())});
  }
  ManifestJson problems = ManifestJson::array();
  for (const ManifestProblem& problem : reading.problems) {
    problems.push_back({{"key", base::escapeControls(problem.key)},
                        {"level", problem.error ? "error" : "warning"},
                        {"store", problem.store},
                        {"message", problem.message}});
    errors << "cabinet: " << problemLine(problem, game / "cabinet.json") << "\n";
  }
  const ManifestJson check = {{"manifest", manifestAsJson(reading.manifest)},
                              {"problems", std::move(problems)}};
  out << check.dump(2) << "\n";
  return reading.refused() ? 2 : 0;
}

void printManifestKeys(std::ostream& out) {
  out << manifestKeysJson().dump(2) << "\n";
}

void printManifestSchema(std::ostream& out) {
  out << manifestSchema().dump(2) << "\n";
}

}  // namespace cabinet::app
