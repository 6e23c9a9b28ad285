#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "cabinet/base/result.h"
#include "cabinet/base/source.h"
#include "cabinet/bridge/host_controller.h"
#include "cabinet/bridge/web_context.h"
#include "cabinet/files/download_engine.h"
#include "cabinet/origin/app_server.h"
#include "notification_center.h"
#include "shell_configuration.h"

namespace cabinet::app {

class AppDelegate;
class MainViewController;
class ProcessWideState;

// One running game and all it owns: its configuration, its server, its web
// context (with its secret and service table), its download engine, its
// application notifications, its windows (the application delegate's
// scenes) and the main-loop work queued for them. Made by runApplication and
// handed to what needs it; nothing of it is process-wide (that is
// ProcessWideState's), so two can live in one process. Main thread.
class Shell {
 public:
  // `extraServices` are registered beside the shipped ones (test builds);
  // `process` is the state of the process this game was started for, none
  // when the Shell is one of several.
  Shell(ShellConfiguration configuration, std::vector<bridge::ServiceFactory> extraServices = {},
        ProcessWideState* process = nullptr);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Starts the game's server and its web context; before any page loads, so
  // that a port another program holds never puts what it serves in the
  // game's place. The reason when it cannot; a second call changes nothing.
  [[nodiscard]] Result<> serve();

  // Runs the application until its last window closes; answers the exit status.
  int run(const char* programName);

  const ShellConfiguration& configuration() const noexcept { return configuration_; }
  NotificationCenter& notifications() noexcept { return notifications_; }
  // Null before serve.
  const origin::AppServer* server() const noexcept { return server_.get(); }
  bridge::WebContext* webContext() noexcept { return webContext_.get(); }
  const std::shared_ptr<files::DownloadEngine>& downloads() const noexcept { return downloads_; }

  // The root view controller of a new window of this game. Only once serving.
  std::shared_ptr<MainViewController> makeViewController();

  // Runs `work` on a later turn of the main loop, after `delay`; dropped
  // unrun when the game ends first, so it may point at what the game owns.
  void later(std::function<void()> work, std::chrono::milliseconds delay = {});

  ProcessWideState* process() const noexcept { return process_; }

  // A page of a game served without isolation, by "auto", reached for shared
  // memory: from now on the server answers isolated and new web processes
  // have SharedArrayBuffer, every window's page is loaded again (so in an
  // isolated process), the log says what the manifest could say, and the
  // storage container keeps it for the next start. Once a run; nothing when
  // the game is isolated already or its manifest decided.
  void startAgainIsolated();

 private:
  ShellConfiguration configuration_;
  NotificationCenter notifications_;
  std::shared_ptr<files::DownloadEngine> downloads_;
  std::vector<bridge::ServiceFactory> services_;
  bridge::InstanceConfiguration instance_;
  std::unique_ptr<origin::AppServer> server_;
  std::unique_ptr<bridge::WebContext> webContext_;
  ProcessWideState* process_;
  std::vector<std::weak_ptr<MainViewController>> controllers_;
  // Near the end, so gone early: the windows, their pages and services,
  // before the context, server and download engine they use.
  std::unique_ptr<AppDelegate> delegate_;
  // Last, so gone first: what it would run points at the windows.
  std::vector<glib::Source> work_;
};

}  // namespace cabinet::app
