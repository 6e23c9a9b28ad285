/*
 * Pins down how the arguments are sorted into options, one web root folder and URLs. Each test
 * parses a whole argument list and checks the resulting fields or the refusal. The last one tests
 * looksLikeUrl, the function that tells a URL from a folder, on its own.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace cabinet::app {
namespace {

// Covers both spellings of a value, "--data-dir /d" and "--app-id=org.x.Y". Of the plain
// arguments, "game" becomes the web root and the two URLs keep their order.
TEST(CommandLine, ReadsEveryOption) {
  auto result =
      parseCommandLine({"--data-dir", "/d", "--app-id=org.x.Y", "--windowed", "--inspect",
                        "--screenshot", "s.png", "game", "cabinet-demo://a", "https://b/c"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  const CommandLine& line = *result;
  EXPECT_EQ(line.dataDir, std::filesystem::path("/d"));
  EXPECT_EQ(line.appId, "org.x.Y");
  EXPECT_TRUE(line.windowed);
  EXPECT_TRUE(line.inspect);
  EXPECT_EQ(line.screenshot, std::filesystem::path("s.png"));
  EXPECT_EQ(line.webRoot, std::filesystem::path("game"));
  EXPECT_EQ(line.urls, (std::vector<std::string>{"cabinet-demo://a", "https://b/c"}));
}

TEST(CommandLine, DefaultsWhenEmpty) {
  auto result = parseCommandLine({});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->webRoot);
  EXPECT_FALSE(result->windowed);
  EXPECT_TRUE(result->urls.empty());
}

// A URL in first place must not be taken for the web root.
TEST(CommandLine, UrlsWithoutWebRoot) {
  auto result = parseCommandLine({"cabinet-demo://level/2"});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->webRoot);
  EXPECT_EQ(result->urls, std::vector<std::string>{"cabinet-demo://level/2"});
}

// After "--" even an argument that looks like a known option is a plain one, here the folder.
TEST(CommandLine, DoubleDashEndsOptions) {
  auto result = parseCommandLine({"--", "--windowed"});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->windowed);
  EXPECT_EQ(result->webRoot, std::filesystem::path("--windowed"));
}

TEST(CommandLine, Errors) {
  // In turn: an unknown option, a missing value, an empty value, a value for a plain flag, a
  // second folder, and a folder after a URL. The manifest modes follow: the check needs exactly
  // one folder and accepts no URL, and the declaration options combine with nothing and take no
  // value.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--data-dir"},
      {"--app-id="},
      {"--windowed=yes"},
      {"game", "other"},
      {"x-y://url", "game"},
      {"--check-manifest"},
      {"--check-manifest", "game", "other"},
      {"--check-manifest", "game", "game://x"},
      {"--manifest-keys", "game"},
      {"--manifest-schema", "--check-manifest", "game"},
      {"--manifest-keys=json"},
  };
  for (const auto& args : cases) {
    auto result = parseCommandLine(args);
    EXPECT_FALSE(result.ok()) << args.front();
    // EXPECT_FALSE does not stop the test, so error() is read only when there is one.
    if (!result.ok()) {
      EXPECT_FALSE(result.error().message.empty());
    }
  }
}

TEST(CommandLine, CheckManifestTakesTheGameFolder) {
  auto result = parseCommandLine({"--check-manifest", "games/star"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->checkManifest, std::filesystem::path("games/star"));
  // The folder is the option's own argument and must not also count as the web root.
  EXPECT_FALSE(result->webRoot);
}

TEST(CommandLine, ManifestDeclarationsTakeNothingElse) {
  auto keys = parseCommandLine({"--manifest-keys"});
  ASSERT_TRUE(keys.ok()) << keys.error().message;
  EXPECT_TRUE(keys->manifestKeys);
  EXPECT_FALSE(keys->manifestSchema);
  auto schema = parseCommandLine({"--manifest-schema"});
  ASSERT_TRUE(schema.ok()) << schema.error().message;
  EXPECT_TRUE(schema->manifestSchema);
}

TEST(CommandLine, LooksLikeUrl) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com", true},
      {"cabinet-demo://x", true},
      {"mailto:a@b", true},
      {"a+b.c-d:x", true},
      {"game", false},
      {"./game:1", false},
      {"/abs/path", false},
      {"c:", false},
      {"1abc://x", false},
      {"dir with:colon/x", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(looksLikeUrl(text), expected) << text;
}

}  // namespace
}  // namespace cabinet::app
