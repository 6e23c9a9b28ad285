// Two games in one process: each Shell owns its server, web context, secret,
// download engine and queued main-loop work, so nothing one game holds leaks
// into the other or outlives it. (The windows need a display; the in-engine
// tests run those.)
#include "shell.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "isolation_record.h"

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

// The answer to GET /index.html from 127.0.0.1:port, head and body; empty
// when nothing answers.
std::string fetchAnswer(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string in;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string ask = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nConnection: close\r\n\r\n";
    if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        in.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return in;
}

// The body of GET /index.html; empty when nothing answers.
std::string fetchIndex(int port) {
  const std::string in = fetchAnswer(port);
  const auto body = in.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : in.substr(body + 4);
}

class TwoShells : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cabinet-shells-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes a game whose page is just its own name, so a fetched body tells which Shell answered.
  // Each name has its own web and data folders under dir_. Port 0 names no particular port, and
  // two games made that way must still end up on different ones.
  ShellConfiguration game(const std::string& name, int port = 0) {
    ShellConfiguration configuration;
    configuration.appId = "org.example." + name;
    configuration.title = name;
    configuration.webRoot = dir_ / name / "web";
    configuration.dataDir = dir_ / name / "data";
    configuration.port = port;
    fs::create_directories(configuration.webRoot);
    std::ofstream(configuration.webRoot / "index.html") << name;
    return configuration;
  }

  fs::path dir_;
};

TEST_F(TwoShells, EachGameOwnsItsServerContextSecretAndDownloads) {
  Shell first(game("First"));
  Shell second(game("Second"));
  ASSERT_TRUE(first.serve());
  ASSERT_TRUE(second.serve());

  // Must hold before the fetches mean anything: each port has to lead to one game only.
  ASSERT_NE(first.server()->port(), second.server()->port());
  EXPECT_EQ(fetchIndex(first.server()->port()), "First");
  EXPECT_EQ(fetchIndex(second.server()->port()), "Second");

  EXPECT_EQ(first.webContext()->appOrigin(), first.server()->origin());
  EXPECT_EQ(second.webContext()->appOrigin(), second.server()->origin());
  EXPECT_EQ(first.webContext()->indexUrl(), first.server()->origin() + "/index.html");
  EXPECT_EQ(first.webContext()->secret().size(), 64u);
  EXPECT_NE(first.webContext()->secret(), second.webContext()->secret());

  EXPECT_NE(first.downloads(), nullptr);
  EXPECT_NE(first.downloads(), second.downloads());
}

TEST_F(TwoShells, ServingAgainKeepsTheServerAndTheSecret) {
  Shell shell(game("Once"));
  ASSERT_TRUE(shell.serve());
  // Copies, so that the values from before the second serve() are still there to compare with. A
  // page already loaded depends on both staying the same.
  const std::string origin = shell.server()->origin();
  const std::string secret = shell.webContext()->secret();
  ASSERT_TRUE(shell.serve());
  EXPECT_EQ(shell.server()->origin(), origin);
  EXPECT_EQ(shell.webContext()->secret(), secret);
}

TEST_F(TwoShells, AGameCannotTakeThePortAnotherServes) {
  Shell first(game("First"));
  ASSERT_TRUE(first.serve());
  // The port is known only once the first game serves, so this configuration cannot be made
  // earlier.
  Shell second(game("Second", first.server()->port()));
  EXPECT_FALSE(second.serve());
  // A failed serve() leaves nothing half made: neither a server nor a web context is there to be
  // used.
  EXPECT_EQ(second.server(), nullptr);
  EXPECT_EQ(second.webContext(), nullptr);
  EXPECT_EQ(fetchIndex(first.server()->port()), "First");
}

TEST_F(TwoShells, AGameEndingLeavesTheOtherServing) {
  Shell first(game("First"));
  ASSERT_TRUE(first.serve());
  {
    // The inner scope destroys the second Shell before the fetch below, which shows that its end
    // took nothing from the first.
    Shell second(game("Second"));
    ASSERT_TRUE(second.serve());
  }
  EXPECT_EQ(fetchIndex(first.server()->port()), "First");
}

TEST_F(TwoShells, AGameEndingWithWorkQueuedDropsItsOwnAndNoOther) {
  using namespace std::chrono_literals;
  Shell first(game("First"));
  ASSERT_TRUE(first.serve());
  std::string ran;
  first.later([&] { ran += "first-idle "; });
  auto second = std::make_unique<Shell>(game("Second"));
  ASSERT_TRUE(second->serve());
  // Work that reaches into what its game owns, as the windows' does: run
  // after the game, it would read freed memory.
  second->later([&ran, shell = second.get()] { ran += shell->configuration().title + "-idle "; });
  second->later([&ran, shell = second.get()] { ran += shell->configuration().title + "-timeout "; },
                1ms);
  second.reset();
  bool done = false;
  first.later([&] { done = true; }, 20ms);
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(done);
  EXPECT_EQ(ran, "first-idle ");
  EXPECT_EQ(fetchIndex(first.server()->port()), "First");
}

// A page that reaches for shared memory has the game started again
// isolated only when "auto" served it without: its server then answers
// isolated and the storage container keeps a note; a manifest's choice and
// an isolated game stay as they are.
TEST_F(TwoShells, OnlyAnAutoGameServedPlainIsStartedAgainIsolated) {
  struct Case {
    const char* what;
    bool isolated;
    bool fromManifest;
    bool isolatedAfter;
  };
  const Case cases[] = {
      {"auto, served plain", false, false, true},
      {"the manifest's false", false, true, false},
      {"the manifest's true", true, true, true},
      {"auto, isolated by the scan", true, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellConfiguration configuration = game("Game" + std::to_string(n++));
    configuration.crossOriginIsolated = c.isolated;
    configuration.isolationFromManifest = c.fromManifest;
    configuration.version = "2.0";
    fs::create_directories(configuration.dataDir);
    Shell shell(configuration);
    ASSERT_TRUE(shell.serve());
    shell.startAgainIsolated();
    shell.startAgainIsolated();  // a second reach changes nothing more
    const bool headers =
        fetchAnswer(shell.server()->port()).find("Cross-Origin-Embedder-Policy: require-corp") !=
        std::string::npos;
    EXPECT_EQ(headers, c.isolatedAfter);
    EXPECT_EQ(shell.configuration().crossOriginIsolated, c.isolatedAfter);
    const bool noted = c.isolatedAfter && !c.isolated;
    EXPECT_EQ(fs::exists(isolationRecordPath(configuration.dataDir)), noted);
    EXPECT_EQ(isolationRecorded(configuration.dataDir, configuration.webRoot, "2.0"), noted);
  }
}

}  // namespace
}  // namespace cabinet::app
