/*
 * Puts one game together and runs it. The constructor prepares what the windows will be given,
 * serve starts the server and then the web context on its origin, and run hands control to the
 * application delegate until it returns. Windows get their controllers from makeViewController,
 * which needs serve to have succeeded. Isolation is held in the configuration, `instance_`, the
 * server and the web context alike, and startAgainIsolated switches them together before it
 * reloads the pages.
 */
#include "shell.h"

#include <iostream>

#include "app_delegate.h"
#include "console_log.h"
#include "isolation_record.h"
#include "main_view_controller.h"
#include "process_wide_state.h"
#include "service_list.h"

namespace cabinet::app {

// Members are initialised in the order the class declares them, so `downloads_` has to stay ahead
// of `services_`, whose factories are made with the engine.
Shell::Shell(ShellConfiguration configuration, std::vector<bridge::ServiceFactory> extraServices,
             ProcessWideState* process)
    : configuration_(std::move(configuration)),
      downloads_(std::make_shared<files::DownloadEngine>()),
      services_(shippedServices(downloads_)),
      process_(process) {
  for (auto& factory : extraServices) services_.push_back(std::move(factory));
  // These are copies: a later change to `configuration_` has to be made in `instance_` too, as
  // startAgainIsolated does.
  instance_.appId = configuration_.appId;
  instance_.webRoot = configuration_.webRoot;
  instance_.dataDir = configuration_.dataDir;
  instance_.inspector = configuration_.inspect;
  instance_.canvasAcceleration = configuration_.canvasAcceleration;
  instance_.crossOriginIsolated = configuration_.crossOriginIsolated;
  instance_.title = configuration_.title;
  instance_.homepage = configuration_.homepage;
  instance_.developerName = configuration_.developerName;
  instance_.developerEmail = configuration_.developerEmail;
  instance_.consoleLog = configuration_.consoleLog;
}

Shell::~Shell() = default;

Result<> Shell::serve() {
  // `server_` is set only on success, so a call after a failed one tries again.
  if (server_) return {};
  auto started =
      origin::AppServer::start({.webRoot = configuration_.webRoot,
                                .port = configuration_.port,
                                .crossOriginIsolated = configuration_.crossOriginIsolated});
  if (!started) return started.error();
  server_ = std::move(started.value());
  webContext_ = std::make_unique<bridge::WebContext>(server_->origin(), configuration_.webRoot,
                                                     configuration_.crossOriginIsolated);
  webContext_->setWatchSharedMemory(!configuration_.isolationFromManifest);
  return {};
}

int Shell::run(const char* programName) {
  delegate_ = std::make_unique<AppDelegate>(*this);
  const int status = delegate_->run(programName);
  work_.clear();
  delegate_.reset();
  return status;
}

void Shell::later(std::function<void()> work, std::chrono::milliseconds delay) {
  // Sources that have run are swept out at the next call, so the list does not grow with each
  // piece of work.
  std::erase_if(work_, [](const glib::Source& source) { return !source.pending(); });
  work_.push_back(delay.count() > 0 ? glib::Source::after(delay, std::move(work))
                                    : glib::Source::idle(std::move(work)));
}

std::shared_ptr<MainViewController> Shell::makeViewController() {
  auto controller = std::make_shared<MainViewController>(
      *webContext_, instance_, services_, configuration_.pauseAudioInBackground, &notifications_);
  controller->setSharedMemoryReached([this] { startAgainIsolated(); });
  // Controllers are held weakly, so the list does not keep a closed window's alive; its dead entry
  // goes when the next one is made.
  std::erase_if(controllers_, [](const auto& weak) { return weak.expired(); });
  controllers_.push_back(controller);
  return controller;
}

void Shell::startAgainIsolated() {
  if (configuration_.crossOriginIsolated || configuration_.isolationFromManifest || !server_)
    return;
  // Set before the rest, so that a second window reaching for shared memory stops at the test
  // above.
  configuration_.crossOriginIsolated = true;
  instance_.crossOriginIsolated = true;
  // Read by the engine as each web process starts: the isolated one the page
  // moves to defines SharedArrayBuffer.
  if (process_) process_->allowSharedMemory(true);
  server_->setCrossOriginIsolated(true);
  webContext_->setCrossOriginIsolated(true);
  std::cerr << "cabinet: the game reached for shared memory, which only a cross-origin isolated "
               "page has: starting it again isolated (put \"crossOriginIsolated\": true in its "
               "cabinet.json to start so at once)\n";
  if (std::error_code error =
          recordIsolation(configuration_.dataDir, configuration_.webRoot, configuration_.version))
    std::cerr << "cabinet: cannot keep " << isolationRecordPath(configuration_.dataDir).string()
              << ": " << error.message() << "; the next start looks at the game afresh\n";
  // Comes last: pages loaded before the server and context are switched would again be without
  // isolation. A record that could not be written does not stop the reload.
  for (const auto& weak : controllers_) {
    if (auto controller = weak.lock()) controller->loadPageAgain();
  }
}

}  // namespace cabinet::app
