#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_log.h"
#include "engine_noise.h"
#include "output_relay.h"

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

struct NoiseCase {
  const char* line;
  bool noise;
};

TEST(EngineNoise, TellsTheEngineFromTheGame) {
  const NoiseCase cases[] = {
      // The media plugins a machine lacks, and its sound card probes.
      {"GStreamer element fakevideosink not found. Please install it", true},
      {"WebKit wasn't able to find a WebVTT encoder. Subtitles handling will be degraded unless "
       "gst-plugins-bad is installed.",
       true},
      {"** (WebKitWebProcess:2): WARNING **: 15:02:21.454: WebKit wasn't able to find the GL "
       "video sink dependencies.",
       true},
      {"Plugin avdec_h264 not found. Please check your GStreamer installation", true},
      {"(WebKitWebProcess:2): GStreamer-WARNING **: 15:02:21.000: External plugin loader failed.",
       true},
      {"ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default", true},
      {"AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default'", true},
      // No session bus.
      {"** (process:2): WARNING **: 15:01:37.217: Unable to get session D-Bus address: Failed to "
       "execute child process \u201cdbus-launch\u201d (No such file or directory)",
       true},
      {"(cabinet:12): GLib-GIO-WARNING **: Cannot autolaunch D-Bus without X11 $DISPLAY", true},
      {"(process:2): Gdk-WARNING **: 00:44:46.442: Failed to read portal settings: "
       "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name "
       "org.freedesktop.portal.Desktop was not provided by any .service files",
       true},
      // The web view's own call on a compositor without a seat.
      {"(org.cabinet.StarCatcher:2562): Gdk-CRITICAL **: 00:43:50.187: gdk_seat_get_keyboard: "
       "assertion 'GDK_IS_SEAT (seat)' failed",
       true},
      {"(org.cabinet.StarCatcher:2562): Gtk-CRITICAL **: 00:43:50.095: gtk_native_get_surface: "
       "assertion 'GTK_IS_NATIVE (self)' failed",
       false},
      // A bus whose socket the web process's sandbox does not hold (a private one in /tmp).
      {"** (WebKitWebProcess:2): WARNING **: 00:43:05.762: Unable to connect to D-Bus session "
       "bus: Could not connect: No such file or directory",
       true},
      // No accessibility bus, as on a fresh Debian 12 without at-spi2-core.
      {"(org.cabinet.StarCatcher:4649): Gtk-WARNING **: 19:40:28.964: Unable to acquire the "
       "address of the accessibility bus: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
       "The name org.a11y.Bus was not provided by any .service files.",
       true},
      {"** (process:2): WARNING **: 19:40:29.879: Can't connect to a11y bus: Could not connect: No "
       "such file or directory",
       true},
      // What the game, the page's runtime and the shell say is kept.
      {"cabinet: the game's page ended (the web process crashed or was killed); loading the game "
       "again",
       false},
      {"[Cabinet] runtime did not compile: SyntaxError", false},
      {"Uncaught TypeError: null is not an object", false},
      {"my game: GStreamer is my favourite word", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEngineNoise(c.line), c.noise) << c.line;
}

// The lines a stream of them leaves, as the filter passes them on.
std::vector<std::string> filtered(const std::vector<std::string>& lines) {
  EngineNoiseFilter filter;
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const auto verdict = filter.next(line);
    if (verdict.heldBlank) out.push_back("");
    if (verdict.pass) out.push_back(line);
  }
  if (filter.finish()) out.push_back("");
  return out;
}

TEST(EngineNoise, DropsTheBlankLineBeforeAWarning) {
  const std::string warning = "** (process:2): WARNING **: Unable to get session D-Bus address: x";
  EXPECT_EQ(filtered({"a", "", warning, "b"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(filtered({"a", "", "b"}), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(filtered({"", "", warning}), (std::vector<std::string>{""}));
  EXPECT_EQ(filtered({"a", ""}), (std::vector<std::string>{"a", ""}));
}

class ConsoleLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cabinet-console-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(ConsoleLogTest, KeepsTheNewestLinesWithinTwoParts) {
  const fs::path file = dir_ / "console.log";
  {
    ConsoleLog log(file, 20);
    for (const char* line : {"one 1\n", "two 22\n", "three 3\n", "four 44\n", "five 5\n"})
      log.append(line);
  }
  // Each part stays within its bound; the newest lines are the current part.
  EXPECT_EQ(read(file), "five 5\n");
  EXPECT_EQ(read(dir_ / "console.log.1"), "three 3\nfour 44\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConsoleLogTest, AppendsToTheLastRunsLines) {
  const fs::path file = dir_ / "console.log";
  ConsoleLog(file).append("first run\n");
  ConsoleLog(file).append("second run\n");
  EXPECT_EQ(read(file), "first run\nsecond run\n");
}

TEST_F(ConsoleLogTest, NeverWritesThroughALink) {
  const fs::path target = dir_ / "precious";
  std::ofstream(target) << "mine";
  fs::create_symlink(target, dir_ / "console.log");
  ConsoleLog(dir_ / "console.log").append("game line\n");
  EXPECT_EQ(read(target), "mine");
}

// The relay for real, on this process's own streams (sent to files for the
// test): every line of the shell and of a child that inherits the streams
// reaches them and the log, written right up to the relay's end; the
// engine's noise on standard error is left out unless verbose.
class OutputRelayTest : public ConsoleLogTest {
 protected:
  struct Run {
    std::string out, err, log;
  };
  Run relay(bool verbose) {
    const fs::path outFile = dir_ / "out", errFile = dir_ / "err", logFile = dir_ / "console.log";
    fs::remove(outFile), fs::remove(errFile), fs::remove(logFile);
    std::fflush(nullptr);
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO), ::dup2(err, STDERR_FILENO);
    ::close(out), ::close(err);
    {
      auto started = OutputRelay::start({logFile, verbose});
      if (started.ok()) {
        std::printf("shell line\n");
        std::fflush(stdout);
        std::fprintf(stderr, "cabinet: a warning\n\n");
        std::fprintf(
            stderr,
            "** (WebKitWebProcess:2): WARNING **: 1.0: Unable to get session D-Bus address: no\n");
        const pid_t child = ::fork();
        if (child == 0) {
          ::execl("/bin/sh", "sh", "-c", "echo 'game line'; echo 'ALSA lib pcm.c: no card' >&2",
                  nullptr);
          ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int i = 0; i < 2000; ++i) std::printf("burst %d\n", i);
        std::printf("last line, no newline");
        std::fflush(stdout);
      }
    }
    ::dup2(savedOut, STDOUT_FILENO), ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut), ::close(savedErr);
    return {read(outFile), read(errFile), read(logFile)};
  }
};

TEST_F(OutputRelayTest, PassesEveryLineAndKeepsItLeavingTheNoiseOut) {
  const Run run = relay(false);
  for (const char* line :
       {"shell line\n", "game line\n", "burst 0\n", "burst 1999\n", "last line, no newline\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_NE(run.log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(run.err, "cabinet: a warning\n");
  EXPECT_NE(run.log.find("cabinet: a warning\n"), std::string::npos);
  EXPECT_EQ(run.log.find("D-Bus"), std::string::npos);
  EXPECT_EQ(run.log.find("ALSA"), std::string::npos);
  EXPECT_EQ(run.log.rfind("--- cabinet started ", 0), 0u) << run.log.substr(0, 80);
}

TEST_F(OutputRelayTest, VerbosePassesTheNoiseToo) {
  const Run run = relay(true);
  EXPECT_NE(run.err.find("Unable to get session D-Bus address"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ALSA lib pcm.c: no card"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("game line\n"), std::string::npos);
}

}  // namespace
}  // namespace cabinet::app
