/*
 * Checks how a session bus address is judged and how a private bus is started, shared and ended.
 * The first test opens its own listening sockets and compares the answer for address strings that
 * lead to them, to nothing, or are malformed. The second starts a real bus, then repeats the start
 * under changed environments to see when the running one is taken and when a new one is made. Both
 * use the process id in their names, so parallel runs don't collide. The steps of the second
 * depend on the environment variable left by the step before.
 */
#include "session_bus.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cabinet/base/unique_fd.h"

namespace cabinet::app {
namespace {

// A listening unix socket at a path, or under an abstract name.
base::UniqueFd listenAt(const std::string& name, bool abstract) {
  base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name begins with a zero byte, so its text is copied from the second byte on and
  // the zeroed struct supplies the first.
  std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  // The extra one counts the closing zero of a path or the leading zero of an abstract name. For
  // the abstract name "ab" that is three bytes: zero, a, b. Abstract names are compared over their
  // whole length, so a longer one would be a different name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(socket.get(), 4) != 0)
    return {};
  return socket;
}

TEST(SessionBus, AnswersOnlyWhereABusListens) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cabinet-bus-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "a dir");
  const std::string path = (folder / "a dir" / "bus").string();
  const std::string abstract = "cabinet-bus-test-" + std::to_string(::getpid());
  base::UniqueFd atPath = listenAt(path, false);
  base::UniqueFd atName = listenAt(abstract, true);
  ASSERT_TRUE(atPath && atName);
  std::string escaped = path;
  // The folder "a dir" guarantees a space to replace, so the escaped address must be decoded
  // before it leads to the same socket.
  escaped.replace(escaped.find(' '), 1, "%20");
  // A semicolon separates alternatives, and one that answers is enough. The tcp address is
  // expected to count as answering although the test opens no listener for it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"unix:path=" + path, true},
      {"unix:path=" + escaped + ",guid=0123", true},
      {"unix:abstract=" + abstract, true},
      {"unix:path=" + (folder / "gone").string(), false},
      {"unix:abstract=" + abstract + "-gone", false},
      {"unix:path=" + (folder / "gone").string() + ";unix:path=" + path, true},
      {"unix:path=" + (folder / "gone").string() + ";unix:abstract=" + abstract + "-gone", false},
      {"unix:path=%zz", false},
      {"unix:tmpdir=/tmp", false},
      {"no address", false},
      {"tcp:host=127.0.0.1,port=1", true},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(SessionBus::answers(address), expected) << address;
  atPath.reset();
  std::filesystem::remove_all(folder);
}

// The real dbus-daemon: started when the environment names no bus that
// answers, named there and for later starts of the game, and ended with its
// process group.
TEST(SessionBus, StartsOneOnlyWhenNoneAnswersAndEndsIt) {
  // The value is copied because later setenv calls may invalidate the pointer. Afterwards the
  // pointer only tells whether the variable was set.
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = before ? before : "";
  const std::filesystem::path runtime = std::filesystem::temp_directory_path() /
                                        ("cabinet-bus-runtime-" + std::to_string(::getpid()));
  std::filesystem::create_directories(runtime);
  // The first call of the process fixes the runtime folder GLib gives.
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string appId = "org.cabinet.SessionBusTest";
  const std::filesystem::path shared = SessionBus::sharedAddressFile(appId);
  ASSERT_EQ(shared, runtime / "cabinet" / (appId + ".bus"));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  // Kept outside the block so that the group can still be probed once the bus object is destroyed.
  pid_t group = 0;
  {
    Result<std::unique_ptr<SessionBus>> bus = SessionBus::startUnlessPresent(appId);
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    ASSERT_TRUE(*bus);
    group = (*bus)->processGroup();
    const std::string address = (*bus)->address();
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), address);
    EXPECT_TRUE(SessionBus::answers(address));
    // One that answers is used as it is.
    Result<std::unique_ptr<SessionBus>> again = SessionBus::startUnlessPresent(appId);
    ASSERT_TRUE(again.ok()) << again.error().message;
    // Success with a null pointer means that no bus had to be started.
    EXPECT_FALSE(*again);
    // A later start of the game without a bus takes the running one's.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Result<std::unique_ptr<SessionBus>> later = SessionBus::startUnlessPresent(appId);
    ASSERT_TRUE(later.ok()) << later.error().message;
    EXPECT_FALSE(*later);
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), address);
    // Another game's start does not.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Result<std::unique_ptr<SessionBus>> other =
        SessionBus::startUnlessPresent("org.cabinet.OtherGame");
    ASSERT_TRUE(other.ok()) << other.error().message;
    EXPECT_TRUE(*other);
    EXPECT_NE((*other)->address(), address);
    // Overwriting the result ends the other game's bus while the first still runs. The variable is
    // then pointed at the first again, so the check after the block shows that ending that bus
    // clears it.
    other = Result<std::unique_ptr<SessionBus>>(std::unique_ptr<SessionBus>());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  // Signal 0 delivers nothing. A negative id asks whether any process of that group is left, and
  // the call fails when none is.
  EXPECT_NE(::kill(-group, 0), 0) << "the bus's process group outlives it";
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(shared)) << "an ended bus is still named for later starts";
  EXPECT_TRUE(std::filesystem::is_empty(runtime / "cabinet"));
  std::filesystem::remove_all(runtime);
  if (before) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

}  // namespace
}  // namespace cabinet::app
