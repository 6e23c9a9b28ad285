/*
 * Lists factories, not services: nothing is made until one is called with a host controller.
 */
#include "service_list.h"

#include "cabinet/files/file_service.h"
#include "cabinet/share/make_share_service.h"

namespace cabinet::app {

std::vector<bridge::ServiceFactory> shippedServices(
    std::shared_ptr<files::DownloadEngine> downloads) {
  return {
      [downloads](bridge::HostController& host) -> std::shared_ptr<bridge::Service> {
        // Each host gets its own file service on its own data dir, while all share one engine.
        return std::make_shared<files::FileService>(host.instanceConfiguration().dataDir,
                                                    downloads);
      },
      cabinet::share::makeShareService,
  };
}

}  // namespace cabinet::app
