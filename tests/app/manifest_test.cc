#include "manifest.h"

#include <gtest/gtest.h>

namespace cabinet::app {
namespace {

TEST(Manifest, ReadsEveryKey) {
  auto result = parseManifest(R"({
    "appId": "org.example.Game", "title": "Game", "version": "1.2.0", "icon": "art/icon.png",
    "urlSchemes": ["game", "game-beta+x.y"],
    "window": {"fullscreen": false, "width": 1280, "height": 720, "resizable": false},
    "pauseAudioInBackground": false})");
  ASSERT_TRUE(result.manifest) << result.error;
  const Manifest& manifest = *result.manifest;
  EXPECT_EQ(manifest.appId, "org.example.Game");
  EXPECT_EQ(manifest.title, "Game");
  EXPECT_EQ(manifest.version, "1.2.0");
  EXPECT_EQ(manifest.icon, "art/icon.png");
  EXPECT_EQ(manifest.urlSchemes, (std::vector<std::string>{"game", "game-beta+x.y"}));
  EXPECT_EQ(manifest.window.fullscreen, false);
  EXPECT_EQ(manifest.window.width, 1280);
  EXPECT_EQ(manifest.window.height, 720);
  EXPECT_EQ(manifest.window.resizable, false);
  EXPECT_TRUE(result.warnings.empty());
}

TEST(Manifest, FieldsAreOptional) {
  auto result = parseManifest("{}");
  ASSERT_TRUE(result.manifest);
  EXPECT_FALSE(result.manifest->appId);
  EXPECT_FALSE(result.manifest->title);
  EXPECT_FALSE(result.manifest->version);
  EXPECT_FALSE(result.manifest->icon);
  EXPECT_TRUE(result.manifest->urlSchemes.empty());
  EXPECT_FALSE(result.manifest->window.fullscreen);
  EXPECT_FALSE(result.manifest->window.width);
}

TEST(Manifest, UnknownKeysAreNamedInWarnings) {
  auto result = parseManifest(
      R"({"appId": "org.example.Game", "titel": "Typo", "window": {"widht": 5, "width": 9}})");
  ASSERT_TRUE(result.manifest) << result.error;
  EXPECT_EQ(result.manifest->window.width, 9);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"cabinet.json: unknown key \"titel\" (ignored)",
                                      "cabinet.json: unknown key \"window.widht\" (ignored)"}));
}

TEST(Manifest, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON"},
      {"{", "not valid JSON"},
      {"[]", "a JSON object"},
      {R"({"appId": 5})", "\"appId\" must be text"},
      {R"({"title": null})", "\"title\" must be text"},
      {R"({"version": 1.2})", "\"version\" must be text"},
      {R"({"icon": ["icon.png"]})", "\"icon\" must be text"},
      {R"({"urlSchemes": "game"})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": [5]})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": ["9lives"]})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": ["game;\nExec=x"]})", "\"urlSchemes\" must be"},
      {R"({"urlSchemes": [""]})", "\"urlSchemes\" must be"},
      {R"({"window": true})", "\"window\" must be an object"},
      {R"({"window": {"fullscreen": "yes"}})", "\"window.fullscreen\" must be true or false"},
      {R"({"window": {"resizable": 1}})", "\"window.resizable\" must be true or false"},
      {R"({"window": {"width": 0}})", "\"window.width\" must be a whole number"},
      {R"({"window": {"height": 720.5}})", "\"window.height\" must be a whole number"},
      {R"({"window": {"height": 99999}})", "\"window.height\" must be a whole number"},
      {R"({"window": {"width": "1280"}})", "\"window.width\" must be a whole number"},
  };
  for (const auto& [text, error] : cases) {
    auto result = parseManifest(text);
    EXPECT_FALSE(result.manifest) << text;
    EXPECT_NE(result.error.find("cabinet.json"), std::string::npos) << text;
    EXPECT_NE(result.error.find(error), std::string::npos) << text << ": " << result.error;
  }
}

TEST(Manifest, SwitchesAreBooleans) {
  struct Switch {
    const char* key;
    std::optional<bool> Manifest::*field;
  };
  for (const auto& [key, field] :
       {Switch{"pauseAudioInBackground", &Manifest::pauseAudioInBackground},
        Switch{"crossOriginIsolated", &Manifest::crossOriginIsolated}}) {
    SCOPED_TRACE(key);
    for (bool value : {true, false}) {
      auto result =
          parseManifest(std::string("{\"") + key + "\": " + (value ? "true" : "false") + "}");
      ASSERT_TRUE(result.manifest) << result.error;
      EXPECT_EQ((*result.manifest).*field, value);
      EXPECT_TRUE(result.warnings.empty());
    }
    EXPECT_FALSE(parseManifest("{}").manifest.value().*field);
    for (const char* wrong : {"\"false\"", "0", "null"}) {
      auto result = parseManifest(std::string("{\"") + key + "\": " + wrong + "}");
      EXPECT_FALSE(result.manifest) << wrong;
      EXPECT_NE(result.error.find(key), std::string::npos) << wrong;
    }
  }
}

TEST(Manifest, MissingFileIsAnEmptyManifest) {
  auto result = readManifest(std::filesystem::temp_directory_path() / "no-such-cabinet-game");
  ASSERT_TRUE(result.manifest);
  EXPECT_FALSE(result.manifest->appId);
}

TEST(Manifest, TheBundledGameDeclaresWhatShippingNeeds) {
  auto result = readManifest(CABINET_SOURCE_GAME_DIR);
  ASSERT_TRUE(result.manifest) << result.error;
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.manifest->appId && result.manifest->title && result.manifest->version &&
              result.manifest->icon);
  EXPECT_EQ(result.manifest->urlSchemes, std::vector<std::string>{"starcatcher"});
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(CABINET_SOURCE_GAME_DIR) /
                                               *result.manifest->icon));
}

}  // namespace
}  // namespace cabinet::app
