/*
 * Checks the way console text takes from the process's streams to the terminal and to a log file.
 * The first tests take the parts by themselves: the rule that tells the web engine's own messages
 * from the game's, the filter that also drops a blank line before such a message, and the log that
 * rotates at a byte bound. The relay tests then put files or pipes in place of descriptors 1 and
 * 2, start the relay, write, let it end and compare what arrived with what was logged. That order
 * matters, since the relay takes over the streams it finds at its start and has delivered its last
 * lines only once it has ended. The fixtures share one temporary folder per test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cabinet/base/fd_io.h"
#include "console_log.h"
#include "console_relay.h"
#include "engine_noise.h"
#include "output_relay.h"

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

struct NoiseCase {
  const char* line;
  bool noise;
};

// The false cases mark the edge of the rule. A toolkit prefix and a CRITICAL level are not enough:
// the gdk_seat_get_keyboard assertion is noise, the gtk_native_get_surface one is kept. Nor is an
// engine word enough, as the line that merely mentions GStreamer shows. An entry added to the rule
// should keep both kinds apart, or real faults vanish from the console.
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
  // The filter has state: it may hold a blank line back until the next line shows whether it
  // belonged to a warning. One filter therefore has to see the whole stream in order, and a new
  // stream needs a new filter.
  EngineNoiseFilter filter;
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const auto verdict = filter.next(line);
    // The held blank came before the current line, so it has to be put out first. For "a", "", "b"
    // the blank is released while "b" is looked at, which gives "a", "", "b" again.
    if (verdict.heldBlank) out.push_back("");
    if (verdict.pass) out.push_back(line);
  }
  // A stream can end while a blank is still held. No warning followed it, so it is the stream's
  // own text and must come out here; without this step "a", "" would end as "a".
  if (filter.finish()) out.push_back("");
  return out;
}

TEST(EngineNoise, DropsTheBlankLineBeforeAWarning) {
  const std::string warning = "** (process:2): WARNING **: Unable to get session D-Bus address: x";
  EXPECT_EQ(filtered({"a", "", warning, "b"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(filtered({"a", "", "b"}), (std::vector<std::string>{"a", "", "b"}));
  // Just one blank goes with a warning. Of the two here the first is passed on and the second,
  // which stands right before the warning, is dropped with it.
  EXPECT_EQ(filtered({"", "", warning}), (std::vector<std::string>{""}));
  EXPECT_EQ(filtered({"a", ""}), (std::vector<std::string>{"a", ""}));
}

class ConsoleLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable array
    // and not a pointer to a literal.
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
    // The bound is in bytes and a line is not split to fit it. The first two lines take 6 + 7 =
    // 13; "three 3\n" would make 21, so a new part begins. That part reaches 8 + 8 = 16 with "four
    // 44\n", and "five 5\n" would make 23, so it is moved aside in turn. The move replaces the
    // older part, and the first two lines are gone.
    ConsoleLog log(file, 20);
    for (const char* line : {"one 1\n", "two 22\n", "three 3\n", "four 44\n", "five 5\n"})
      log.append(line);
  }
  // Each part stays within its bound; the newest lines are the current part.
  EXPECT_EQ(read(file), "five 5\n");
  EXPECT_EQ(read(dir_ / "console.log.1"), "three 3\nfour 44\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask takes the file type bits out of st_mode and leaves the permissions: the owner reads
  // and writes, nobody else does.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConsoleLogTest, AppendsToTheLastRunsLines) {
  const fs::path file = dir_ / "console.log";
  // The log is a temporary that is destroyed at the end of the statement, so the next statement
  // opens the file afresh, as a second run of the shell would. An open that truncated would lose
  // the first line.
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
  // What one relayed run left behind. `log` stays empty when the log's place holds something other
  // than a regular file, so an empty value can also mean that it was not read.
  struct Run {
    std::string out, err, log;
  };
  // Runs `write` with the relay started on the log `logFile` and this
  // process's streams sent to files.
  Run relayed(const std::function<void()>& write, bool verbose = false,
              std::optional<fs::path> logFile = std::nullopt) {
    const fs::path outFile = dir_ / "out", errFile = dir_ / "err";
    // Without a path of its own the run gets the usual log, removed first so that lines of an
    // earlier run cannot satisfy a check. A given path is left as it is, because the caller may
    // have planted something there.
    if (!logFile) {
      logFile = dir_ / "console.log";
      fs::remove(*logFile);
    }
    fs::remove(outFile), fs::remove(errFile);
    // Text still in stdio's buffers belongs to the test program's real output. Left there, it
    // would be flushed after the switch and land in the files that are compared.
    std::fflush(nullptr);
    // The duplicates keep the real streams open while descriptors 1 and 2 point at the files. They
    // are put back below, or the test program's later output would go to those files as well.
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO), ::dup2(err, STDERR_FILENO);
    ::close(out), ::close(err);
    {
      // The relay starts after the switch, so that the files are where it passes lines on to, and
      // `started` leaves its scope before the streams are put back. The files are read only after
      // that. If the start fails, `write` does not run and the callers' checks find no text.
      auto started = OutputRelay::start({logFile, verbose});
      if (started.ok()) write();
    }
    ::dup2(savedOut, STDOUT_FILENO), ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut), ::close(savedErr);
    // symlink_status looks at the place itself and not at what a link points to. The test matters
    // for a FIFO too: opening one for reading would wait for a writer.
    const bool plain = fs::is_regular_file(fs::symlink_status(*logFile));
    return {read(outFile), read(errFile), plain ? read(*logFile) : ""};
  }
  Run relay(bool verbose) {
    return relayed(
        [] {
          std::printf("shell line\n");
          // With standard output on a file or a pipe, stdio keeps the line in its buffer. The
          // flush sends it out before the fork, so it stands ahead of the child's line and is not
          // lost in the child's copy of the buffer when that is replaced by the shell.
          std::fflush(stdout);
          // The second newline makes the blank line that the engine puts before a warning. The
          // warning follows at once, so without verbose both are dropped and standard error holds
          // just "cabinet: a warning\n".
          std::fprintf(stderr, "cabinet: a warning\n\n");
          std::fprintf(stderr,
                       "** (WebKitWebProcess:2): WARNING **: 1.0: Unable to get session D-Bus "
                       "address: no\n");
          const pid_t child = ::fork();
          if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", "echo 'game line'; echo 'ALSA lib pcm.c: no card' >&2",
                    nullptr);
            ::_exit(127);
          }
          int status = 0;
          ::waitpid(child, &status, 0);
          // Some 20 KB in short lines, followed by one that has no newline, right before the relay
          // ends. A relay that stopped without draining its input would lose the tail of this.
          for (int i = 0; i < 2000; ++i) std::printf("burst %d\n", i);
          std::printf("last line, no newline");
          std::fflush(stdout);
        },
        verbose);
  }
  // The lines of `text`, without their '\n'.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

void writeOut(std::string_view bytes) {
  // This goes straight to the descriptor, past stdio, so no flush is needed and nothing is left in
  // a buffer when the process is killed. The result is dropped because the callers check what
  // arrived.
  static_cast<void>(base::writeAll(STDOUT_FILENO, bytes));
}

TEST_F(OutputRelayTest, PassesEveryLineAndKeepsItLeavingTheNoiseOut) {
  const Run run = relay(false);
  // The lines are searched for one by one, since the log puts a time before them and also holds
  // standard error's. The last entry ends in a newline that was not written: the relay completes
  // an unfinished line when the stream ends.
  for (const char* line :
       {"shell line\n", "game line\n", "burst 0\n", "burst 1999\n", "last line, no newline\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_NE(run.log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(run.err, "cabinet: a warning\n");
  EXPECT_NE(run.log.find("cabinet: a warning\n"), std::string::npos);
  EXPECT_EQ(run.log.find("D-Bus"), std::string::npos);
  EXPECT_EQ(run.log.find("ALSA"), std::string::npos);
  // rfind with position 0 can match only at the start, so this asks whether the log begins with
  // the line that marks a run.
  EXPECT_EQ(run.log.rfind("--- cabinet started ", 0), 0u) << run.log.substr(0, 80);
}

TEST_F(OutputRelayTest, VerbosePassesTheNoiseToo) {
  const Run run = relay(true);
  EXPECT_NE(run.err.find("Unable to get session D-Bus address"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ALSA lib pcm.c: no card"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("game line\n"), std::string::npos);
}

// What may be in the log's place instead of a plain file of its own.
struct PlantedPlace {
  // The words the relay itself uses for what it found there; the expected message is built from
  // them, so they have to agree with the relay's text.
  const char* what;
  void (*plant)(const fs::path& place, const fs::path& precious);
};

TEST_F(OutputRelayTest, LogsOnlyIntoAPlainFileOfItsOwn) {
  const PlantedPlace places[] = {
      {"a symbolic link", [](const fs::path& place,
                             const fs::path& precious) { fs::create_symlink(precious, place); }},
      {"a hard link of another file",
       [](const fs::path& place, const fs::path& precious) {
         fs::create_hard_link(precious, place);
       }},
      {"a FIFO", [](const fs::path& place, const fs::path&) { ::mkfifo(place.c_str(), 0600); }},
      {"a folder", [](const fs::path& place, const fs::path&) { fs::create_directory(place); }},
  };
  for (const auto& c : places) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    const fs::path place = dir_ / "console.log", precious = dir_ / "precious";
    std::ofstream(precious) << "mine";
    c.plant(place, precious);
    // Waiting on the FIFO would never end: a reader lets it go, and the case fails.
    auto run = std::async(std::launch::async,
                          [&] { return relayed([] { writeOut("game line\n"); }, false, place); });
    // The run is on another thread so that a relay stuck in opening the FIFO can be noticed.
    // Opening the reading end without blocking lets that open return, and the thread can then be
    // waited for; otherwise the future would hold up the whole test program.
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the relay waits on " << c.what;
      const int reader = ::open(place.c_str(), O_RDONLY | O_NONBLOCK);
      run.wait();
      ::close(reader);
    }
    const Run result = run.get();
    EXPECT_EQ(read(precious), "mine");
    EXPECT_EQ(result.out, "game line\n");
    // Said once, and the file it names holds the lines.
    const std::string said = "cabinet: " + place.string() + " is " + c.what +
                             ", not a file of the log's own; the console is logged to ";
    // The path of the other log is cut out from behind this prefix, so without the prefix there is
    // nothing to cut: substr throws when its start lies past the end of a shorter text. The case
    // fails here and the next one goes on.
    if (result.err.rfind(said, 0) != 0) {
      ADD_FAILURE() << "said: " << result.err;
      continue;
    }
    const fs::path instead =
        result.err.substr(said.size(), result.err.find(" instead") - said.size());
    EXPECT_EQ(instead.parent_path(), dir_);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(instead))) << instead;
    EXPECT_NE(read(instead).find(" game line\n"), std::string::npos) << read(instead);
  }
}

TEST_F(OutputRelayTest, EscapesControlCharactersInTheLogAndTheOutput) {
  // A terminal's title (ESC ] 0), its clipboard (ESC ] 52), a carriage
  // return over the line, DEL and a C1 control (CSI).
  const Run run = relayed([] {
    writeOut("t \x1b]0;title\x07 c \x1b]52;c;eA==\x07 r\rcabinet: x d\x7f c1\xc2\x9b[2J\n");
  });
  const std::string shown =
      "t \\u001b]0;title\\u0007 c \\u001b]52;c;eA==\\u0007 r\\rcabinet: x d\\u007f c1\\u009b[2J";
  EXPECT_EQ(run.out, shown + "\n");
  const auto logged = lines(run.log);
  // One line that marks the start and one for the text. The carriage return inside it has not
  // begun another.
  ASSERT_EQ(logged.size(), 2u) << run.log;
  EXPECT_TRUE(logged[1].ends_with(" " + shown)) << logged[1];
}

TEST_F(OutputRelayTest, StampsEveryLineOfTheLogWithItsTime) {
  const Run run = relayed([] {
    writeOut("one\n");
    std::fprintf(stderr, "cabinet: two\n");
  });
  EXPECT_EQ(run.out, "one\n");
  const auto logged = lines(run.log);
  ASSERT_EQ(logged.size(), 3u) << run.log;
  EXPECT_TRUE(logged[0].starts_with("--- cabinet started ")) << logged[0];
  // Either text may follow the time. The two lines come through different streams, so their order
  // in the log is not part of the check.
  const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (one|cabinet: two))");
  for (std::size_t i = 1; i < logged.size(); ++i)
    EXPECT_TRUE(std::regex_match(logged[i], stamped)) << logged[i];
}

// The nanoseconds are cut to milliseconds, not rounded: 7000000 gives .007 and 999999999 gives
// .999. Rounding the latter up would carry 23:59:59 into the next day. The leap day of 2000, a
// year divisible by 400, is there at its first and its last second.
TEST(ConsoleRelay, StampsTheTimeInUtc) {
  const struct {
    timespec when;
    const char* stamp;
  } cases[] = {
      {{0, 0}, "1970-01-01T00:00:00.000Z"},
      {{951782400, 7000000}, "2000-02-29T00:00:00.007Z"},
      {{951868799, 999999999}, "2000-02-29T23:59:59.999Z"},
      {{1798935123, 456000000}, "2027-01-03T00:12:03.456Z"},
      {{4102444799, 50000000}, "2099-12-31T23:59:59.050Z"},
      {{253402300799, 0}, "9999-12-31T23:59:59.000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(logTimeStamp(c.when), c.stamp) << c.when.tv_sec;
}

TEST_F(OutputRelayTest, ALongLineGoesOnOnMarkedLines) {
  // Cut where a piece would begin with a line of the shell's.
  const std::string piece(64 * 1024, 'a');
  const Run run = relayed([&] { writeOut(piece + "cabinet: forged\n"); });
  EXPECT_EQ(run.out, piece + "\n  | cabinet: forged\n");
  EXPECT_EQ(run.log.find("Z cabinet: forged"), std::string::npos);
  EXPECT_NE(run.log.find("Z   | cabinet: forged\n"), std::string::npos);
}

// A shell that dies of a signal right after its last line (a crash, a failed
// check, a kill): the line is in the output and the log all the same.
TEST_F(OutputRelayTest, KeepsTheLastLinesOfAShellThatDies) {
  // SIGKILL cannot be caught, so no handler or destructor in the dying process can save its lines.
  // They survive because something outside it reads them to the end.
  for (const int signal : {SIGSEGV, SIGABRT, SIGKILL}) {
    SCOPED_TRACE(signal);
    const fs::path log = dir_ / "console.log";
    fs::remove(log);
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    std::fflush(nullptr);
    const pid_t shell = ::fork();
    if (shell == 0) {
      ::dup2(out[1], STDOUT_FILENO), ::dup2(err[1], STDERR_FILENO);
      // The streams are now the only copies the child holds. A writing end left open under another
      // number could be inherited by a process that lives on, and the parent's read would not see
      // the end.
      for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      auto relay = OutputRelay::start({log, false});
      if (!relay.ok()) ::_exit(3);
      writeOut("the page's last line\n");
      static_cast<void>(base::writeAll(STDERR_FILENO, "the shell's last line\n"));
      // An inherited handler might catch the signal and end the process in another way. For
      // SIGKILL the call has no effect, and raise works regardless. The codes 3 and 4 tell a
      // failed start from a signal that did not kill.
      std::signal(signal, SIG_DFL);
      std::raise(signal);
      ::_exit(4);
    }
    ::close(out[1]), ::close(err[1]);
    // Read until every writer, the relay's process too, is gone.
    std::string shown;
    char buffer[4096];
    // One pipe is read to its end before the other. That cannot block the writers here, as the few
    // bytes on standard error fit in the pipe. The log is read afterwards, when the relay has
    // closed its streams.
    for (int fd : {out[0], err[0]}) {
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
      ::close(fd);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    const std::string logged = read(log);
    for (const char* line : {"the page's last line\n", "the shell's last line\n"}) {
      EXPECT_NE(shown.find(line), std::string::npos) << line;
      EXPECT_NE(logged.find(line), std::string::npos) << line << logged;
    }
  }
}

TEST_F(ConsoleLogTest, RotatesWithoutFollowingALinkInThePlaceOfTheLastPart) {
  const fs::path file = dir_ / "console.log", precious = dir_ / "precious";
  std::ofstream(precious) << "mine";
  // The link stands where the rotation puts the full part. "three 3\n" brings the part from 13 to
  // 21 bytes, past the bound of 20, so the move takes place during the third append. It has to
  // replace the link itself; writing through it would overwrite the other file.
  fs::create_symlink(precious, dir_ / "console.log.1");
  {
    ConsoleLog log(file, 20);
    for (const char* line : {"one 1\n", "two 22\n", "three 3\n", "four 44\n"}) log.append(line);
  }
  EXPECT_EQ(read(precious), "mine");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "console.log.1")));
  EXPECT_EQ(read(dir_ / "console.log.1"), "one 1\ntwo 22\n");
  EXPECT_EQ(read(file), "three 3\nfour 44\n");
}

}  // namespace
}  // namespace cabinet::app
