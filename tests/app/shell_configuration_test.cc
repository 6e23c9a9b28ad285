/*
 * Checks how the shell's settings are put together from the command line, the game's cabinet.json,
 * built-in defaults and an isolation record kept in the data folder. Each test builds a small game
 * in a fresh temporary folder, writes a manifest where it needs one, and sends arguments through
 * the fixture's resolve, which parses them, resolves the configuration and then settles isolation.
 * The tests then compare single settings, warnings or error messages. Since every call reads the
 * files anew, a test can change the manifest between calls and see the next start's result.
 */
#include "shell_configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "isolation_record.h"

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder with a "game" to configure and a "bundled" game to fall back on.
// Both hold an index.html, without which a web root is refused.
class ShellConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/cabinet-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "game");
    std::ofstream(dir_ / "game" / "index.html") << "<p>game</p>";
    fs::create_directories(dir_ / "bundled");
    std::ofstream(dir_ / "bundled" / "index.html") << "<p>bundled</p>";
    // First the folder under which data folders are placed by app id, then the game used when no
    // folder is given.
    environment_ = {dir_ / "data-home", dir_ / "bundled"};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces any earlier manifest. The temporary stream closes at the end of the statement, so the
  // text is in the file before the next resolve.
  void writeManifest(const std::string& text) {
    std::ofstream(dir_ / "game" / "cabinet.json") << text;
  }

  // Isolation is settled only on a successful result, in place, as a separate step after
  // resolving. Without it the isolation tests would not see the effect of the game's modules or of
  // the record.
  Result<ResolvedShell> resolve(std::vector<std::string> args) {
    auto parsed = parseCommandLine(args);
    EXPECT_TRUE(parsed.ok()) << parsed.error().message;
    Result<ResolvedShell> resolved = resolveShellConfiguration(*parsed, environment_);
    if (resolved.ok()) settleIsolation(*resolved);
    return resolved;
  }

  fs::path dir_;
  ShellEnvironment environment_;
};

TEST_F(ShellConfigurationTest, DefaultsToTheBundledGame) {
  auto result = resolve({});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->configuration.webRoot, dir_ / "bundled");
  EXPECT_EQ(result->configuration.appId, "org.cabinet.Demo");
  EXPECT_EQ(result->configuration.dataDir, dir_ / "data-home" / "org.cabinet.Demo");
  EXPECT_EQ(result->configuration.title, "Cabinet");
  EXPECT_FALSE(result->configuration.windowed);
}

TEST_F(ShellConfigurationTest, AWebRootThatCannotBeRunSaysWhy) {
  fs::create_directories(dir_ / "empty");
  std::ofstream(dir_ / "file") << "x";
  const struct {
    const char* root;
    std::string message;
  } cases[] = {
      {"nowhere", "the game folder " + (dir_ / "nowhere").string() + " is missing"},
      {"file",
       (dir_ / "file").string() + " is no folder (give the folder holding the game's index.html)"},
      {"empty", "no index.html in the web root " + (dir_ / "empty").string()},
  };
  for (const auto& c : cases) {
    // The path passed is absolute, so the expected messages can name it in full.
    auto result = resolve({(dir_ / c.root).string()});
    ASSERT_FALSE(result.ok()) << c.root;
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST_F(ShellConfigurationTest, ManifestGivesHelpForThePlayer) {
  writeManifest(R"({"homepage": "https://example.org/game",
                    "developer": {"name": "Example Studio", "email": "help@example.org"}})");
  auto result = resolve({(dir_ / "game").string(), "--verbose"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->configuration.homepage, "https://example.org/game");
  EXPECT_EQ(result->configuration.developerName, "Example Studio");
  EXPECT_EQ(result->configuration.developerEmail, "help@example.org");
  EXPECT_TRUE(result->configuration.verbose);
}

TEST_F(ShellConfigurationTest, ManifestGivesAppIdTitleAndDataDir) {
  writeManifest(R"({"appId": "org.example.Game", "title": "My Game"})");
  auto result = resolve({(dir_ / "game").string()});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->configuration.appId, "org.example.Game");
  EXPECT_EQ(result->configuration.title, "My Game");
  EXPECT_EQ(result->configuration.dataDir, dir_ / "data-home" / "org.example.Game");
}

TEST_F(ShellConfigurationTest, AudioPausesInTheBackgroundUnlessTheManifestSaysNot) {
  // The bundled folder has no manifest, so this shows the default.
  EXPECT_TRUE(resolve({})->configuration.pauseAudioInBackground);
  writeManifest(R"({"pauseAudioInBackground": false})");
  auto result = resolve({(dir_ / "game").string()});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(result->configuration.pauseAudioInBackground);
}

TEST_F(ShellConfigurationTest, CanvasAccelerationIsTheManifestsOrLeftToTheShell) {
  EXPECT_EQ(resolve({})->configuration.canvasAcceleration, std::nullopt);
  for (bool value : {true, false}) {
    writeManifest(std::string(R"({"canvasAcceleration": )") + (value ? "true" : "false") + "}");
    auto result = resolve({(dir_ / "game").string()});
    ASSERT_TRUE(result.ok()) << result.error().message;
    // An empty optional equals neither true nor false, so this also proves that a manifest's false
    // is kept apart from no setting at all.
    EXPECT_EQ(result->configuration.canvasAcceleration, value);
  }
}

// The manifest's true and false stand; without either, the game decides:
// isolated only when it carries a module with a shared memory.
TEST_F(ShellConfigurationTest, IsolationIsTheManifestsElseWhatTheGameNeeds) {
  const std::string game = (dir_ / "game").string();
  EXPECT_FALSE(resolve({game})->configuration.crossOriginIsolated);
  // A module importing a shared memory "env.memory" (flags 3: a maximum, shared).
  const std::string shared("\0asm\1\0\0\0\2\x11\1\3env\6memory\2\3\1\x80\2", 27);
  // The explicit length of 27 keeps the zero bytes in the string, which would otherwise end at the
  // first one. Binary mode writes them unchanged.
  std::ofstream(dir_ / "game" / "game.wasm", std::ios::binary) << shared;
  EXPECT_TRUE(resolve({game})->configuration.crossOriginIsolated);
  writeManifest(R"({"crossOriginIsolated": false})");
  EXPECT_FALSE(resolve({game})->configuration.crossOriginIsolated);
  // With the module gone, only the manifest's true can account for the isolation expected next.
  fs::remove(dir_ / "game" / "game.wasm");
  writeManifest(R"({"crossOriginIsolated": true})");
  EXPECT_TRUE(resolve({game})->configuration.crossOriginIsolated);
}

// A game that reached for shared memory at an earlier start is isolated from
// its first load, for the same folder and version only, and never against
// the manifest's false.
TEST_F(ShellConfigurationTest, IsolationRecordedForTheFolderAndVersion) {
  const std::string game = (dir_ / "game").string();
  const std::string data = (dir_ / "data").string();
  // Each call acts as a new start with the same data folder and whatever manifest is in place at
  // that moment.
  const auto isolated = [&] {
    auto result = resolve({"--data-dir", data, game});
    EXPECT_TRUE(result.ok()) << result.error().message;
    return result->configuration.crossOriginIsolated;
  };
  fs::create_directories(data);
  writeManifest(R"({"version": "1.0"})");
  EXPECT_FALSE(isolated());
  // The record is made for the canonical path, with links and dots resolved, and the start that
  // follows has to find it for the folder given as an argument.
  const fs::path root = fs::canonical(game);
  // The returned value is true on failure, so false here means the record was written.
  ASSERT_FALSE(recordIsolation(data, root, "1.0"));
  EXPECT_EQ(fs::status(isolationRecordPath(data)).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(isolationRecorded(data, root, "1.0"));
  EXPECT_TRUE(isolated());
  writeManifest(R"({"version": "1.1"})");
  EXPECT_FALSE(isolated()) << "a new version is looked at afresh";
  writeManifest(R"({"version": "1.0", "crossOriginIsolated": false})");
  EXPECT_FALSE(isolated()) << "the manifest's false decides alone";
  EXPECT_FALSE(isolationRecorded(data, root / "elsewhere", "1.0"));
  // Versions are compared whole: "1" must not match the recorded "1.0", although it begins the
  // same way.
  EXPECT_FALSE(isolationRecorded(data, root, "1"));

  // A link planted at the note's place is replaced, never written through.
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "kept";
  fs::remove(isolationRecordPath(data));
  fs::create_symlink(victim, isolationRecordPath(data));
  EXPECT_FALSE(isolationRecorded(data, root, "1.0"));
  ASSERT_FALSE(recordIsolation(data, root, "1.0"));
  EXPECT_FALSE(fs::is_symlink(isolationRecordPath(data)));
  // Four is the length of "kept", so the link's target was neither emptied nor extended.
  EXPECT_EQ(fs::file_size(victim), 4u);
  EXPECT_TRUE(isolationRecorded(data, root, "1.0"));
}

TEST_F(ShellConfigurationTest, CommandLineWinsOverManifest) {
  writeManifest(R"({"appId": "org.example.Game"})");
  auto result = resolve({"--app-id", "org.other.App", "--data-dir", (dir_ / "d").string(),
                         (dir_ / "game").string(), "cabinet-demo://x"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->configuration.appId, "org.other.App");
  // A data folder given on the command line is used as it is, with no app id appended, unlike the
  // default under the data home.
  EXPECT_EQ(result->configuration.dataDir, dir_ / "d");
  // The argument with a scheme is taken as a URL to open, while the plain path before it becomes
  // the web root.
  EXPECT_EQ(result->configuration.urls, std::vector<std::string>{"cabinet-demo://x"});
}

TEST_F(ShellConfigurationTest, RelativePathsBecomeAbsolute) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  auto result = resolve({"--data-dir", "d", "--screenshot", "s.png", "game"});
  // The working folder belongs to the whole process, so it is put back before any assertion can
  // leave the test early.
  fs::current_path(before);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->configuration.webRoot, dir_ / "game");
  EXPECT_EQ(result->configuration.dataDir, dir_ / "d");
  EXPECT_EQ(result->configuration.screenshot, dir_ / "s.png");
}

TEST_F(ShellConfigurationTest, WindowOptionsComeFromTheManifest) {
  struct Case {
    const char* manifest;
    std::vector<std::string> flags;
    bool windowed;
    int width, height;
    bool resizable;
  };
  // The manifest's fullscreen is the opposite of windowed, and the --windowed flag wins over it.
  // Sizes fall back one by one: a manifest with only width 640 still gets the default height of
  // 720.
  const Case cases[] = {
      {"{}", {}, false, 1024, 720, true},
      {"{}", {"--windowed"}, true, 1024, 720, true},
      {R"({"window": {"fullscreen": false, "width": 800, "height": 600, "resizable": false}})",
       {},
       true,
       800,
       600,
       false},
      {R"({"window": {"fullscreen": true, "width": 640}})", {}, false, 640, 720, true},
      {R"({"window": {"fullscreen": true}})", {"--windowed"}, true, 1024, 720, true},
  };
  for (const Case& c : cases) {
    writeManifest(c.manifest);
    std::vector<std::string> args = c.flags;
    args.push_back((dir_ / "game").string());
    auto result = resolve(args);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->configuration.windowed, c.windowed) << c.manifest;
    EXPECT_EQ(result->configuration.windowWidth, c.width) << c.manifest;
    EXPECT_EQ(result->configuration.windowHeight, c.height) << c.manifest;
    EXPECT_EQ(result->configuration.resizable, c.resizable) << c.manifest;
  }
}

TEST_F(ShellConfigurationTest, IconMustBeAFileInsideTheGame) {
  fs::create_directories(dir_ / "game" / "art");
  std::ofstream(dir_ / "game" / "art" / "icon.png") << "png";
  std::ofstream(dir_ / "outside.png") << "png";
  writeManifest(R"({"icon": "art/icon.png", "unknown": 1})");
  auto result = resolve({(dir_ / "game").string()});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->configuration.icon, dir_ / "game" / "art" / "icon.png");
  // An unknown key costs a warning but does not stop the start or the reading of the icon.
  EXPECT_EQ(result->warnings,
            std::vector<std::string>{"cabinet.json: unknown key \"unknown\" (ignored)"});

  // In turn: a file that exists but lies outside the game, one that doesn't exist, a folder, and
  // the game folder itself. Each leaves the icon unset with a single warning, and the start still
  // succeeds.
  for (const char* icon : {"../outside.png", "missing.png", "art", "."}) {
    writeManifest(std::string(R"({"icon": ")") + icon + "\"}");
    result = resolve({(dir_ / "game").string()});
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_FALSE(result->configuration.icon) << icon;
    ASSERT_EQ(result->warnings.size(), 1u) << icon;
    EXPECT_NE(result->warnings[0].find("no file inside the game folder"), std::string::npos);
  }
}

TEST_F(ShellConfigurationTest, Errors) {
  EXPECT_FALSE(resolve({(dir_ / "nothing-here").string()}).ok());
  // The bad id has to pass the parser and be refused when the configuration is resolved, because
  // the fixture counts a parse error as a test failure.
  EXPECT_FALSE(resolve({"--app-id", "not an id"}).ok());
  writeManifest(R"({"appId": "no"})");
  EXPECT_FALSE(resolve({(dir_ / "game").string()}).ok());
  // A manifest that can't be parsed fails the start, unlike an unknown key or a bad icon, and the
  // message has to name the file.
  writeManifest("{broken");
  auto result = resolve({(dir_ / "game").string()});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("cabinet.json"), std::string::npos);
}

}  // namespace
}  // namespace cabinet::app
