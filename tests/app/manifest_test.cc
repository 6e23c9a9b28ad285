#include "manifest.h"

#include <gtest/gtest.h>

namespace cabinet::app {
namespace {

TEST(Manifest, ReadsAppIdAndTitle) {
  auto result = parseManifest(R"({"appId": "org.example.Game", "title": "Game", "other": 1})");
  ASSERT_TRUE(result.manifest) << result.error;
  EXPECT_EQ(result.manifest->appId, "org.example.Game");
  EXPECT_EQ(result.manifest->title, "Game");
}

TEST(Manifest, FieldsAreOptional) {
  auto result = parseManifest("{}");
  ASSERT_TRUE(result.manifest);
  EXPECT_FALSE(result.manifest->appId);
  EXPECT_FALSE(result.manifest->title);
}

TEST(Manifest, Errors) {
  for (const char* text : {"", "{", "[]", R"({"appId": 5})", R"({"title": null})"}) {
    auto result = parseManifest(text);
    EXPECT_FALSE(result.manifest) << text;
    EXPECT_NE(result.error.find("cabinet.json"), std::string::npos) << text;
  }
}

TEST(Manifest, PauseAudioInBackgroundIsABoolean) {
  for (bool value : {true, false}) {
    auto result = parseManifest(std::string(R"({"pauseAudioInBackground": )") +
                                (value ? "true" : "false") + "}");
    ASSERT_TRUE(result.manifest) << result.error;
    EXPECT_EQ(result.manifest->pauseAudioInBackground, value);
  }
  EXPECT_FALSE(parseManifest("{}").manifest->pauseAudioInBackground);
  for (const char* text :
       {R"({"pauseAudioInBackground": "false"})", R"({"pauseAudioInBackground": 0})",
        R"({"pauseAudioInBackground": null})"}) {
    auto result = parseManifest(text);
    EXPECT_FALSE(result.manifest) << text;
    EXPECT_NE(result.error.find("pauseAudioInBackground"), std::string::npos) << text;
  }
}

TEST(Manifest, MissingFileIsAnEmptyManifest) {
  auto result = readManifest(std::filesystem::temp_directory_path() / "no-such-cabinet-game");
  ASSERT_TRUE(result.manifest);
  EXPECT_FALSE(result.manifest->appId);
}

}  // namespace
}  // namespace cabinet::app
