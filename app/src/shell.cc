#include "shell.h"

#include "app_delegate.h"
#include "main_view_controller.h"
#include "service_list.h"

namespace cabinet::app {

Shell::Shell(ShellConfiguration configuration, std::vector<bridge::ServiceFactory> extraServices,
             ProcessWideState* process)
    : configuration_(std::move(configuration)),
      downloads_(std::make_shared<files::DownloadEngine>()),
      services_(shippedServices(downloads_)),
      process_(process) {
  for (auto& factory : extraServices) services_.push_back(std::move(factory));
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
  if (server_) return {};
  auto started =
      origin::AppServer::start({.webRoot = configuration_.webRoot,
                                .port = configuration_.port,
                                .crossOriginIsolated = configuration_.crossOriginIsolated});
  if (!started) return started.error();
  server_ = std::move(started.value());
  webContext_ = std::make_unique<bridge::WebContext>(server_->origin(), configuration_.webRoot,
                                                     configuration_.crossOriginIsolated);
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
  std::erase_if(work_, [](const glib::Source& source) { return !source.pending(); });
  work_.push_back(delay.count() > 0 ? glib::Source::after(delay, std::move(work))
                                    : glib::Source::idle(std::move(work)));
}

std::shared_ptr<MainViewController> Shell::makeViewController() {
  return std::make_shared<MainViewController>(
      *webContext_, instance_, services_, configuration_.pauseAudioInBackground, &notifications_);
}

}  // namespace cabinet::app
