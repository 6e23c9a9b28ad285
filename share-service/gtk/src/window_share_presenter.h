#pragma once

#include <gtk/gtk.h>

#include "cabinet/bridge/host_controller.h"
#include "cabinet/share/share_presenter.h"

namespace cabinet::share {

// Presents the share sheet over the window of one host controller. The
// controller is only a key here: the window is looked up among the open
// toplevels on every share, so a controller that has gone is never touched.
class WindowSharePresenter : public SharePresenter {
 public:
  explicit WindowSharePresenter(bridge::HostController& host) : host_(&host) {}

  Result present(const ShareRequest& request,
                 std::function<void(const ShareOutcome&)> onOutcome) override;

 private:
  GtkWindow* findHostWindow(bridge::HostController*& controller) const;

  const bridge::HostController* host_;
};

}  // namespace cabinet::share
