#include "session_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "cabinet/base/hex_digit.h"
#include "cabinet/base/unique_fd.h"

namespace cabinet::app {
namespace {

constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr auto kAddressWait = std::chrono::seconds(10);
// The accessibility helpers end within a few seconds of their bus; what is
// left then is killed.
constexpr auto kGroupWait = std::chrono::seconds(2);

// A D-Bus address value with its %XX escapes undone; empty when malformed.
std::optional<std::string> unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = base::hexDigitValue(value[i + 1]);
    const int low = base::hexDigitValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Whether a process of group `group` is still alive (a zombie is not).
bool groupAlive(pid_t group) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return ::kill(-group, 0) == 0;
  bool alive = false;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0, processGroup = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) != 3)
      continue;
    if (processGroup == group && state != 'Z') {
      alive = true;
      break;
    }
  }
  ::closedir(proc);
  return alive;
}

void endGroup(pid_t daemon) {
  ::kill(-daemon, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGroupWait;
  bool reaped = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!reaped && ::waitpid(daemon, nullptr, WNOHANG) == daemon) reaped = true;
    if (reaped && !groupAlive(daemon)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-daemon, SIGKILL);
  if (!reaped) ::waitpid(daemon, nullptr, 0);
}

// One address of a list.
bool entryAnswers(const std::string& first) {
  const std::size_t colon = first.find(':');
  if (colon == std::string::npos) return false;
  if (first.substr(0, colon) != "unix") return true;
  std::optional<std::string> path, abstract;
  std::size_t start = colon + 1;
  while (start <= first.size()) {
    const std::size_t end = std::min(first.find(',', start), first.size());
    const std::string pair = first.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      const std::string key = pair.substr(0, equals);
      if (key == "path") path = unescape(pair.substr(equals + 1));
      if (key == "abstract") abstract = unescape(pair.substr(equals + 1));
    }
    start = end + 1;
  }
  const std::string name = path ? *path : abstract ? *abstract : "";
  sockaddr_un socketAddress{};
  if (name.empty() || name.size() + 1 > sizeof socketAddress.sun_path) return false;
  socketAddress.sun_family = AF_UNIX;
  std::memcpy(socketAddress.sun_path + (path ? 0 : 1), name.data(), name.size());
  // A path with its NUL end; an abstract name after its leading NUL, no end.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return socket &&
         ::connect(socket.get(), reinterpret_cast<sockaddr*>(&socketAddress), length) == 0;
}

// The address in `file` when it is the user's own plain file.
std::string readShared(const std::filesystem::path& file) {
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat about {};
  if (!fd || ::fstat(fd.get(), &about) != 0 || !S_ISREG(about.st_mode) ||
      about.st_uid != ::getuid())
    return {};
  char buffer[1024];
  const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
  if (got <= 0 || static_cast<std::size_t>(got) == sizeof buffer) return {};
  std::string address(buffer, static_cast<std::size_t>(got));
  return address.substr(0, address.find('\n'));
}

// Names `address` in `file` (a fresh file renamed over it); false when it
// cannot, and a later start then runs a bus of its own.
bool writeShared(const std::filesystem::path& file, const std::string& address) {
  ::mkdir(file.parent_path().c_str(), 0700);
  std::string temporary = file.string() + ".XXXXXX";
  base::UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd) return false;
  const std::string line = address + "\n";
  const bool written =
      ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
      fd.close() == 0 && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace

std::filesystem::path SessionBus::sharedAddressFile(const std::string& appId) {
  return std::filesystem::path(g_get_user_runtime_dir()) / "cabinet" / (appId + ".bus");
}

bool SessionBus::answers(const std::string& address) {
  // A client takes the first of the list that it can connect to.
  std::size_t start = 0;
  while (start < address.size()) {
    const std::size_t end = std::min(address.find(';', start), address.size());
    if (entryAnswers(address.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

Result<std::unique_ptr<SessionBus>> SessionBus::startUnlessPresent(const std::string& appId) {
  if (const char* current = std::getenv(kVariable); current && *current && answers(current))
    return std::unique_ptr<SessionBus>();
  const std::filesystem::path shared = sharedAddressFile(appId);
  // Only a bus of this user's own unix socket.
  if (const std::string running = readShared(shared);
      running.rfind("unix:", 0) == 0 && answers(running)) {
    ::setenv(kVariable, running.c_str(), 1);
    return std::unique_ptr<SessionBus>();
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return fail(std::string("no session bus, and no pipe to start one: ") + std::strerror(errno));
  base::UniqueFd reading(ends[0]), writing(ends[1]);
  char program[] = "dbus-daemon";
  char session[] = "--session";
  char noFork[] = "--nofork";
  char printAddress[] = "--print-address=3";
  char* const argv[] = {program, session, noFork, printAddress, nullptr};
  const pid_t parent = ::getpid();
  const pid_t daemon = ::fork();
  if (daemon < 0)
    return fail(std::string("no session bus, and none can be started: ") + std::strerror(errno));
  if (daemon == 0) {
    // Only async-signal-safe calls until exec. The bus ends with the shell
    // even when the shell is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::setpgid(0, 0);
    if (writing.get() == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(writing.get(), 3);
    }
    // Its own messages and those of the services it starts concern nobody
    // playing the game.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 3) ::close(null);
    }
    ::execvp(program, argv);
    ::_exit(127);
  }
  ::setpgid(daemon, daemon);  // the child does too: whichever comes first
  writing.reset();

  std::string address;
  const auto deadline = std::chrono::steady_clock::now() + kAddressWait;
  while (address.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{reading.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    const ssize_t got = ::read(reading.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    address.append(buffer, static_cast<std::size_t>(got));
  }
  if (address.find('\n') == std::string::npos) {
    endGroup(daemon);
    return fail(
        "no session bus, and dbus-daemon gave none (is the dbus package installed?); "
        "the game runs without one");
  }
  address.resize(address.find('\n'));
  ::setenv(kVariable, address.c_str(), 1);
  const bool named = writeShared(shared, address);
  return std::unique_ptr<SessionBus>(
      new SessionBus(daemon, std::move(address), named ? shared : std::filesystem::path()));
}

SessionBus::SessionBus(pid_t daemon, std::string address, std::filesystem::path shared)
    : daemon_(daemon), address_(std::move(address)), shared_(std::move(shared)) {}

SessionBus::~SessionBus() {
  // A later start must not find a bus that is ending (unless another
  // start's has taken the name since).
  if (!shared_.empty() && readShared(shared_) == address_) ::unlink(shared_.c_str());
  // The toolkit's connection would end the process once the bus is gone.
  if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_object_unref(connection);
  }
  endGroup(daemon_);
  if (const char* current = std::getenv(kVariable); current && address_ == current)
    ::unsetenv(kVariable);
}

}  // namespace cabinet::app
