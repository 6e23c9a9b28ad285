/*
 * Turns the JSON text of a game's cabinet.json into a Manifest, or into an error message with no
 * manifest. The reader hands the file's whole text to the parser, which checks one key after
 * another and stops at the first problem.
 */
#include "manifest.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace cabinet::app {
namespace {

ManifestResult failure(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

ManifestResult parseManifest(const std::string& text) {
  // With exceptions turned off here, bad JSON comes back as a discarded value.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return failure("cabinet.json is not valid JSON");
  if (!json.is_object()) return failure("cabinet.json must hold a JSON object");
  Manifest manifest;
  for (const auto& [key, field] :
       {std::pair{"appId", &manifest.appId}, {"title", &manifest.title}}) {
    const auto it = json.find(key);
    // An absent key leaves its field empty; a key holding null is present and fails the text
    // check.
    if (it == json.end()) continue;
    if (!it->is_string()) return failure(std::string("cabinet.json: \"") + key + "\" must be text");
    *field = it->get<std::string>();
  }
  if (const auto it = json.find("pauseAudioInBackground"); it != json.end()) {
    if (!it->is_boolean())
      return failure("cabinet.json: \"pauseAudioInBackground\" must be true or false");
    manifest.pauseAudioInBackground = it->get<bool>();
  }
  return {manifest, {}};
}

ManifestResult readManifest(const std::filesystem::path& webRoot) {
  const std::filesystem::path path = webRoot / "cabinet.json";
  std::error_code error;
  // Passing an error code keeps this check from throwing.
  if (!std::filesystem::exists(path, error)) return {Manifest{}, {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parseManifest(text.str());
}

}  // namespace cabinet::app
