// Who may reach the game's server, and how many: another user's process, a
// program that floods it with connections, a process out of descriptors.
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cabinet/origin/app_server.h"
#include "raw_http.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

class AppServerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write(dir.root() / "digits.txt", "0123456789");
    // Readable by any user, so that only the server can refuse them.
    std::filesystem::permissions(dir.root().parent_path(), std::filesystem::perms::all);
  }

  void start(AppServer::Options options = {}) {
    options.webRoot = dir.root();
    auto started = AppServer::start(options);
    ASSERT_TRUE(started) << started.error().message;
    server = std::move(started.value());
  }

  std::string ask() const {
    return "GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
           "\r\nConnection: close\r\n\r\n";
  }

  // A GET on a new connection answered (with a generous wait: no timing asserted).
  bool answered() const {
    auto got = rawhttp::exchange(server->port(), ask(), false, 10);
    return got.responses.size() == 1 && got.responses[0].body == "0123456789";
  }

  TempRoot dir;
  std::unique_ptr<AppServer> server;
};

// Exit status of `command` run through the shell.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AppServerLimits, OnlyTheSameUserIsServed) {
  start();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  if (!::getpwnam("nobody")) GTEST_SKIP() << "no user nobody";
  if (run("command -v setpriv >/dev/null && command -v curl >/dev/null") != 0)
    GTEST_SKIP() << "needs setpriv and curl";
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/digits.txt";
  // curl exits 0 only when it got an answer.
  EXPECT_EQ(run("curl -sS -o /dev/null --max-time 10 " + url), 0) << "the player is refused";
  // 52: the connection ended with no answer (not 7, no connection at all).
  const int other =
      run("setpriv --reuid=nobody --regid=nogroup --clear-groups curl -sS -o "
          "/dev/null --max-time 10 " +
          url + " 2>/dev/null");
  EXPECT_TRUE(other == 52 || other == 56) << "curl as nobody exited " << other;
  EXPECT_TRUE(answered());
}

// A start that fails for want of permission says so, and does not send the
// player to --port, which would not help. The test binary runs itself as
// nobody (a fork would start the server's thread in a copy of a threaded
// process), and in that run only tries the port.
TEST_F(AppServerLimits, APortNotAllowedSaysSo) {
  if (std::getenv("CABINET_TEST_TRY_PORT_1")) {
    auto started = AppServer::start({.webRoot = "/", .port = 1});
    std::printf("start: %s\n", started ? "served" : started.error().message.c_str());
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  if (run("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs setpriv";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  FILE* child = ::popen(("setpriv --reuid=nobody --regid=nogroup --clear-groups env "
                         "CABINET_TEST_TRY_PORT_1=1 '" +
                         self + "' --gtest_filter=AppServerLimits.APortNotAllowedSaysSo 2>&1")
                            .c_str(),
                        "r");
  ASSERT_TRUE(child);
  std::string output;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;)
    output.append(buffer, n);
  ::pclose(child);
  const auto at = output.find("start: ");
  ASSERT_NE(at, std::string::npos) << output;
  const std::string message = output.substr(at + 7, output.find('\n', at) - at - 7);
  if (message == "served") GTEST_SKIP() << "this machine lets any user have port 1";
  EXPECT_NE(message.find("permission"), std::string::npos) << message;
  EXPECT_EQ(message.find("--port"), std::string::npos) << message;
}

// Beyond the cap the oldest idle connection goes, never the new one.
TEST_F(AppServerLimits, ConnectionsAreCappedOldestIdleFirst) {
  start({.webRoot = {}, .maxConnections = 4});
  std::vector<int> idle;
  for (int i = 0; i < 6; ++i) idle.push_back(rawhttp::connectTo(server->port()));
  EXPECT_TRUE(answered());
  // The first ones were closed for the later: they read the end at once.
  bool closed = false;
  rawhttp::readAll(idle.front(), 10, &closed);
  EXPECT_TRUE(closed);
  for (int fd : idle) ::close(fd);
}

// Descriptors under the usual soft limit of 1,024.
class AppServerDescriptors : public AppServerLimits {
 protected:
  void SetUp() override {
    AppServerLimits::SetUp();
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 2048) GTEST_SKIP() << "the hard descriptor limit is too low to test";
    rlimit usual = saved;
    usual.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
  }
  void TearDown() override {
    server.reset();
    ::setrlimit(RLIMIT_NOFILE, &saved);
  }
  rlimit saved{};
};

TEST_F(AppServerDescriptors, ServesAfterAThousandConnectionsOpenedAndClosed) {
  start();
  const int port = server->port();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another program: its own limit, 1,100 connections held, then closed.
    rlimit raised = saved;
    ::setrlimit(RLIMIT_NOFILE, &raised);
    static int fds[1100];
    for (int& fd : fds) fd = rawhttp::connectTo(port);
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(answered());
}

TEST_F(AppServerDescriptors, AcceptsAgainOnceDescriptorsComeBack) {
  start();
  const int client = rawhttp::connectTo(server->port());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(rawhttp::sendAll(client, ask()));
  // Every descriptor taken while the server would accept.
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  ::usleep(300 * 1000);
  for (int fd : taken) ::close(fd);
  bool closed = false;
  const auto answers = rawhttp::parse(rawhttp::readAll(client, 10, &closed), false);
  ::close(client);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].body, "0123456789");
  EXPECT_TRUE(answered());
}

// A request read while every descriptor is taken: the file is there, so it
// waits for descriptors to come back, and is answered 503 (not 404) if they
// do not come back within the server's wait. The connection is accepted
// beforehand, with a first request answered on it.
struct StarvedRequestCase {
  const char* name;
  int descriptorWaitMs;  // the server's wait
  // How long every descriptor is taken; 0: until the answer has come.
  int heldMs;
  int status;
  const char* body;
};

class AppServerStarvedRequest : public AppServerDescriptors,
                                public ::testing::WithParamInterface<StarvedRequestCase> {};

TEST_P(AppServerStarvedRequest, WaitsForDescriptors) {
  const auto& row = GetParam();
  AppServer::Options options;
  options.descriptorWaitMs = row.descriptorWaitMs;
  start(options);
  const int client = rawhttp::connectTo(server->port());
  ASSERT_GE(client, 0);
  const std::string keepAlive =
      "GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) + "\r\n\r\n";
  ASSERT_TRUE(rawhttp::sendAll(client, keepAlive));
  std::string first;
  char buffer[4096];
  while (rawhttp::parse(first, false).empty() || !rawhttp::parse(first, false)[0].complete) {
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << first;
    first.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<int> taken;
  const auto takeEvery = [&taken] {
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  };
  // The server lets go of the first answer's file a moment after its last
  // byte is sent: take what it frees then too, or the request would find it.
  takeEvery();
  for (int round = 0; round < 5; ++round) {
    ::usleep(20 * 1000);
    takeEvery();
  }
  const bool sent = rawhttp::sendAll(client, ask());
  bool closed = false;
  std::string reply;
  if (row.heldMs > 0) {
    ::usleep(row.heldMs * 1000);
    for (int fd : taken) ::close(fd);
    reply = rawhttp::readAll(client, 10, &closed);
  } else {
    // Reading takes no descriptor: the answer comes while they stay taken.
    reply = rawhttp::readAll(client, 30, &closed);
    for (int fd : taken) ::close(fd);
  }
  ::close(client);
  ASSERT_TRUE(sent);
  const auto answers = rawhttp::parse(reply, false);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, row.status);
  EXPECT_EQ(answers[0].body, row.body);
  EXPECT_TRUE(answered());
}

INSTANTIATE_TEST_SUITE_P(Rows, AppServerStarvedRequest,
                         ::testing::Values(StarvedRequestCase{"ServedOnceDescriptorsComeBack", 5000,
                                                              300, 200, "0123456789"},
                                           StarvedRequestCase{"UnavailableWhileTheyStayTaken", 200,
                                                              0, 503, "Service Unavailable\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cabinet::origin
