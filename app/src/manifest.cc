#include "manifest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

namespace cabinet::app {
namespace {

using Json = nlohmann::json;

// Window sizes beyond this are no window any display shows.
constexpr int kMaxWindowSide = 32767;

ManifestResult failure(std::string error) {
  return {std::nullopt, std::move(error), {}};
}

std::string mustBe(std::string_view key, std::string_view what) {
  return "cabinet.json: \"" + std::string(key) + "\" must be " + std::string(what);
}

template <std::size_t N>
void warnAboutUnknownKeys(const Json& object, const std::array<std::string_view, N>& known,
                          std::string_view prefix, std::vector<std::string>& warnings) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    warnings.push_back("cabinet.json: unknown key \"" + std::string(prefix) + key + "\" (ignored)");
  }
}

std::string readWindow(const Json& json, WindowManifest& window,
                       std::vector<std::string>& warnings) {
  if (!json.is_object()) return mustBe("window", "an object");
  for (const auto& [key, field] :
       {std::pair{"fullscreen", &window.fullscreen}, {"resizable", &window.resizable}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_boolean()) return mustBe(std::string("window.") + key, "true or false");
    *field = it->get<bool>();
  }
  for (const auto& [key, field] : {std::pair{"width", &window.width}, {"height", &window.height}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_number_integer() || it->get<long long>() < 1 ||
        it->get<long long>() > kMaxWindowSide)
      return mustBe(std::string("window.") + key,
                    "a whole number of pixels from 1 to " + std::to_string(kMaxWindowSide));
    *field = it->get<int>();
  }
  static constexpr std::array<std::string_view, 4> kKnown{"fullscreen", "width", "height",
                                                          "resizable"};
  warnAboutUnknownKeys(json, kKnown, "window.", warnings);
  return {};
}

}  // namespace

bool isUrlScheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x80 && std::isalnum(c)) || c == '+' || c == '-' || c == '.';
  });
}

ManifestResult parseManifest(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return failure("cabinet.json is not valid JSON");
  if (!json.is_object()) return failure("cabinet.json must hold a JSON object");
  Manifest manifest;
  std::vector<std::string> warnings;
  static constexpr std::array<std::string_view, 8> kKnown{"appId",
                                                          "title",
                                                          "version",
                                                          "icon",
                                                          "urlSchemes",
                                                          "window",
                                                          "pauseAudioInBackground",
                                                          "crossOriginIsolated"};
  warnAboutUnknownKeys(json, kKnown, "", warnings);
  for (const auto& [key, field] : {std::pair{"appId", &manifest.appId},
                                   {"title", &manifest.title},
                                   {"version", &manifest.version},
                                   {"icon", &manifest.icon}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_string()) return failure(mustBe(key, "text"));
    *field = it->get<std::string>();
  }
  for (const auto& [key, field] :
       {std::pair{"pauseAudioInBackground", &manifest.pauseAudioInBackground},
        {"crossOriginIsolated", &manifest.crossOriginIsolated}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_boolean()) return failure(mustBe(key, "true or false"));
    *field = it->get<bool>();
  }
  if (const auto it = json.find("urlSchemes"); it != json.end()) {
    if (!it->is_array()) return failure(mustBe("urlSchemes", "a list of URL schemes"));
    for (const Json& scheme : *it) {
      if (!scheme.is_string() || !isUrlScheme(scheme.get<std::string>()))
        return failure(
            mustBe("urlSchemes", "a list of URL schemes (a letter, then letters, digits, + - .)"));
      manifest.urlSchemes.push_back(scheme.get<std::string>());
    }
  }
  if (const auto it = json.find("window"); it != json.end()) {
    if (std::string error = readWindow(*it, manifest.window, warnings); !error.empty())
      return failure(std::move(error));
  }
  return {std::move(manifest), {}, std::move(warnings)};
}

ManifestResult readManifest(const std::filesystem::path& webRoot) {
  const std::filesystem::path path = webRoot / "cabinet.json";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {Manifest{}, {}, {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parseManifest(text.str());
}

}  // namespace cabinet::app
