#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cabinet/base/result.h"

namespace cabinet::app {

// A session bus of the shell's own, for a machine where the environment
// names none that answers. Without one, the toolkit would have dbus-launch
// start a bus that outlives the game, and the accessibility helpers that
// bus starts with it. This one runs dbus-daemon in a process group of its
// own, named in DBUS_SESSION_BUS_ADDRESS for the toolkit, the engine and
// their processes; ending it ends that group, the helpers the bus started
// included. Its address is left for later starts of the same game (in the
// user's runtime folder, cabinet/APP_ID.bus), so that a second start hands
// its links to the running game, as on a shared bus.
class SessionBus {
 public:
  // Null when DBUS_SESSION_BUS_ADDRESS names a bus that answers, or when a
  // running start of the game `appId` left one that does (then named in the
  // variable). To be called before anything reads the variable (the
  // toolkit, the engine).
  [[nodiscard]] static Result<std::unique_ptr<SessionBus>> startUnlessPresent(
      const std::string& appId);

  // Where the bus of a running start of `appId` is named.
  static std::filesystem::path sharedAddressFile(const std::string& appId);

  // Whether ADDRESS names a bus that takes a connection: one of its unix
  // sockets (path= or abstract=); a bus of any other kind is taken on trust.
  [[nodiscard]] static bool answers(const std::string& address);

  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }
  pid_t processGroup() const { return daemon_; }

 private:
  SessionBus(pid_t daemon, std::string address, std::filesystem::path shared);

  pid_t daemon_;  // also its process group's id
  std::string address_;
  std::filesystem::path shared_;  // the file naming it, removed with it
};

}  // namespace cabinet::app
