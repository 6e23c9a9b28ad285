/*
 * Builds the share service around a window presenter made for the given host.
 */
#include "cabinet/share/make_share_service.h"

#include "cabinet/share/share_service.h"
#include "window_share_presenter.h"

namespace cabinet::share {

std::shared_ptr<bridge::Service> makeShareService(bridge::HostController& host) {
  return std::make_shared<ShareService>(std::make_shared<WindowSharePresenter>(host));
}

}  // namespace cabinet::share
