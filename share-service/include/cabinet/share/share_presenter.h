#pragma once

#include <functional>

#include "cabinet/share/share_outcome.h"
#include "cabinet/share/share_request.h"

namespace cabinet::share {

// The screen side of a share: finds what to present from and presents the
// sheet over it. Main thread only. An interface for
// tests/share/share_service_test.cc, which runs the service without a display.
class SharePresenter {
 public:
  enum class Result {
    Presented,          // `onOutcome` will be called once, on the main thread
    SharingInProgress,  // a sheet is already shown over the window
    NoWindow,           // nothing to present from
  };

  virtual ~SharePresenter() = default;
  virtual Result present(const ShareRequest& request,
                         std::function<void(const ShareOutcome&)> onOutcome) = 0;
};

}  // namespace cabinet::share
