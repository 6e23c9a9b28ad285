#pragma once

#include <memory>

#include "cabinet/bridge/service.h"
#include "cabinet/share/share_presenter.h"

namespace cabinet::share {

inline constexpr const char* kNoServiceMessage = "Can't share: the share service has been released";
inline constexpr const char* kNoBridgeMessage =
    "Can't share: the share service is not attached to a bridge";
inline constexpr const char* kNoWindowMessage =
    "Can't share: there is no window to show the share sheet over";

// The "Share" service: "canShare" and "share". Keeps no state between calls;
// whether a share is in progress is the presenter's to read from the screen.
class ShareService : public bridge::Service {
 public:
  explicit ShareService(std::shared_ptr<SharePresenter> presenter);

 private:
  void canShare(const bridge::CallPtr& call);
  void share(const bridge::CallPtr& call);
  static void presentOnMainThread(const std::weak_ptr<bridge::Service>& weakService,
                                  const bridge::CallPtr& call, const ShareRequest& request);

  std::shared_ptr<SharePresenter> presenter_;
};

}  // namespace cabinet::share
