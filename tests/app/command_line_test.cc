/*
 * Checks how the shell's arguments become a CommandLine, which help text each reader gets and how
 * a string is recognised as a URL. The parsing tests pass argument lists without a program name
 * and look at the fields or at the error. The help tests compare the texts built for players with
 * the one for developers, so that options meant for one do not leak into the other. Most of the
 * larger tests are tables, where a new case is one more row.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include "help.h"

namespace cabinet::app {
namespace {

TEST(CommandLine, ReadsEveryOption) {
  // Covers both spellings of a value, "--data-dir /d" and "--app-id=org.x.Y". Of the plain
  // arguments, "game" becomes the web root and the two with a scheme are collected as URLs in
  // their given order.
  auto result = parseCommandLine({"--data-dir", "/d", "--app-id=org.x.Y", "--windowed", "--inspect",
                                  "--verbose", "--screenshot", "s.png", "game", "cabinet-demo://a",
                                  "https://b/c"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  const CommandLine& line = *result;
  EXPECT_EQ(line.dataDir, std::filesystem::path("/d"));
  EXPECT_EQ(line.appId, "org.x.Y");
  EXPECT_TRUE(line.windowed);
  EXPECT_TRUE(line.inspect);
  EXPECT_TRUE(line.verbose);
  EXPECT_EQ(line.screenshot, std::filesystem::path("s.png"));
  EXPECT_EQ(line.webRoot, std::filesystem::path("game"));
  EXPECT_EQ(line.urls, (std::vector<std::string>{"cabinet-demo://a", "https://b/c"}));
}

TEST(CommandLine, DefaultsWhenEmpty) {
  auto result = parseCommandLine({});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->webRoot);
  EXPECT_FALSE(result->windowed);
  EXPECT_FALSE(result->verbose);
  EXPECT_TRUE(result->urls.empty());
}

TEST(CommandLine, UrlsWithoutWebRoot) {
  // The first plain argument is not taken as the folder when it looks like a URL, so webRoot stays
  // unset.
  auto result = parseCommandLine({"cabinet-demo://level/2"});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->webRoot);
  EXPECT_EQ(result->urls, std::vector<std::string>{"cabinet-demo://level/2"});
}

TEST(CommandLine, DoubleDashEndsOptions) {
  // After "--" even a word with leading dashes is a plain argument: "--windowed" becomes the
  // folder name and the flag stays off.
  auto result = parseCommandLine({"--", "--windowed"});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->windowed);
  EXPECT_EQ(result->webRoot, std::filesystem::path("--windowed"));
}

TEST(CommandLine, Errors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--data-dir"},
      {"--app-id="},
      {"--windowed=yes"},
      {"--verbose=1"},
      {"game", "other"},
      {"x-y://url", "game"},
      {"--check-manifest"},
      {"--check-manifest", "game", "other"},
      {"--check-manifest", "game", "game://x"},
      {"--manifest-keys", "game"},
      {"--manifest-schema", "--check-manifest", "game"},
      {"--manifest-keys=json"},
      {"--launcher"},
      {"--launcher-desktop", "game"},
      {"--help-all=yes"},
  };
  for (const auto& args : cases) {
    auto result = parseCommandLine(args);
    EXPECT_FALSE(result.ok()) << args.front();
    // The error is read only from a failed result, so a row that parses by mistake is reported
    // above and the loop goes on.
    if (!result.ok()) {
      EXPECT_FALSE(result.error().message.empty());
    }
  }
}

TEST(CommandLine, CheckManifestTakesTheGameFolder) {
  // The folder is the option's own value, which is why webRoot stays unset; a second folder or a
  // URL after it is an error in the table above.
  auto result = parseCommandLine({"--check-manifest", "games/star"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->checkManifest, std::filesystem::path("games/star"));
  EXPECT_FALSE(result->webRoot);
}

TEST(CommandLine, ManifestDeclarationsTakeNothingElse) {
  // Each flag is accepted alone. The Errors table holds the refusals: a folder after
  // --manifest-keys, and --manifest-schema together with --check-manifest.
  auto keys = parseCommandLine({"--manifest-keys"});
  ASSERT_TRUE(keys.ok()) << keys.error().message;
  EXPECT_TRUE(keys->manifestKeys);
  EXPECT_FALSE(keys->manifestSchema);
  auto schema = parseCommandLine({"--manifest-schema"});
  ASSERT_TRUE(schema.ok()) << schema.error().message;
  EXPECT_TRUE(schema->manifestSchema);
}

TEST(CommandLine, ReadsTheLaunchersOptions) {
  // --launcher consumes the word after it, so "star-catcher" is the command name and "game", the
  // next plain argument, is the web root.
  auto result =
      parseCommandLine({"--launcher", "star-catcher", "--launcher-desktop", "game", "--help-all"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->launcher, "star-catcher");
  EXPECT_TRUE(result->launcherDesktop);
  EXPECT_TRUE(result->helpAll);
  EXPECT_EQ(result->webRoot, std::filesystem::path("game"));
}

// Who reads each help, and what it must and must not show them.
TEST(CommandLine, EachHelpShowsItsReadersOptions) {
  // The base for the three player helps; the two copies below each change one flag, so a
  // difference in the text comes from that flag.
  const PlayerHelp archive{.command = "star-catcher",
                           .title = "Star Catcher",
                           .appId = "org.example.Star",
                           .urlSchemes = {"starcatcher"},
                           .desktopOptions = true};
  PlayerHelp package = archive;
  package.desktopOptions = false;
  PlayerHelp all = archive;
  // desktopOptions is still true from the copy, so this text is expected to show --install-desktop
  // too.
  all.all = true;
  // Words that neither short player help may contain, among them the shell's own sample id. The
  // last row expects several of them in the shell's help, which shows that they are really in use.
  const std::vector<std::string> developers = {"--inspect", "--screenshot", "--data-dir",
                                               "--port",    "--app-id",     "org.cabinet.Demo",
                                               "WEB_ROOT"};
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // Each row gives a text, what it must contain and what it must not. The full player help hides
  // --help-all, the option that asked for it.
  const std::vector<Case> cases = {
      {"the archive's launcher",
       playerUsageText(archive),
       {"Usage: star-catcher [--windowed] [URL...]", "star-catcher --install-desktop",
        "--uninstall-desktop", "Star Catcher (org.example.Star)", "starcatcher:", "--windowed",
        "--help-all", "$XDG_DATA_HOME/org.example.Star"},
       developers},
      {"the installed command, which the package puts in the menu",
       playerUsageText(package),
       {"Usage: star-catcher [--windowed] [URL...]", "Star Catcher (org.example.Star)",
        "--help-all"},
       [&] {
         // Copies the list before adding to it, so the archive's row, where --install-desktop must
         // be shown, is unaffected.
         auto hidden = developers;
         hidden.push_back("--install-desktop");
         return hidden;
       }()},
      {"--help-all: the player's, then the developer's",
       playerUsageText(all),
       {"--install-desktop", "--windowed", "For the game's developers:", "--inspect",
        "--screenshot FILE", "--data-dir DIR"},
       {"--help-all"}},
      {"the shell's own, for the developer",
       usageText(),
       {"Usage: cabinet", "--inspect", "--screenshot FILE", "WEB_ROOT", "org.cabinet.Demo",
        "--windowed", "--check-manifest"},
       {"--install-desktop", "--launcher"}},
  };
  // This is a plain substring search: hiding "--launcher" also rules out "--launcher-desktop", and
  // a hidden word must not be part of a longer one that is allowed.
  for (const Case& c : cases) {
    for (const std::string& text : c.shown)
      EXPECT_NE(c.text.find(text), std::string::npos) << c.what << " lacks " << text << ":\n"
                                                      << c.text;
    for (const std::string& text : c.hidden)
      EXPECT_EQ(c.text.find(text), std::string::npos) << c.what << " shows " << text << ":\n"
                                                      << c.text;
  }
}

// A player's mistake points at the player's help, a developer's gets the shell's.
TEST(CommandLine, AWrongCommandLineSaysWhoseHelpToRead) {
  // The function gets the raw arguments and the message separately, so the launcher has to be
  // found without a parsed CommandLine. Both spellings of --launcher give the short hint, while
  // the others get the shell's full usage. In the last row "--launcher" follows "--" and no longer
  // counts as an option.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--launcher", "star-catcher", "game", "--bogus"},
       "star-catcher: unknown option --bogus\nTry 'star-catcher --help' for the game's options.\n"},
      {{"--launcher=star-catcher", "game", "--bogus"},
       "star-catcher: unknown option --bogus\nTry 'star-catcher --help' for the game's options.\n"},
      {{"game", "--bogus"}, "cabinet: unknown option --bogus\n\n" + usageText()},
      {{"--", "--launcher", "x"}, "cabinet: unknown option --bogus\n\n" + usageText()},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(usageErrorText(args, "unknown option --bogus"), expected) << args.front();
}

// The launcher's help names the game its manifest describes; the shell's
// stays the developer's even for a game folder.
TEST(CommandLine, HelpNamesTheGameOfTheLauncher) {
  // The expected title, id and scheme come from the manifest in the source game folder, so
  // changing them there means changing them here. This call uses -h and the developer's uses
  // --help, which covers both spellings.
  auto player = parseCommandLine({"--launcher", "star-catcher", CABINET_SOURCE_GAME_DIR, "-h"});
  ASSERT_TRUE(player.ok()) << player.error().message;
  const std::string text = helpText(*player, "/nonexistent");
  EXPECT_NE(text.find("Star Catcher (org.cabinet.StarCatcher)"), std::string::npos) << text;
  EXPECT_NE(text.find("starcatcher:"), std::string::npos) << text;
  auto developer = parseCommandLine({CABINET_SOURCE_GAME_DIR, "--help"});
  ASSERT_TRUE(developer.ok()) << developer.error().message;
  EXPECT_EQ(helpText(*developer, "/nonexistent"), usageText());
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
