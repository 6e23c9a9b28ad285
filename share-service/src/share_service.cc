/*
 * Answers the page's question whether it can share, and carries a share from the bridge call to
 * the screen. The request is read and checked at once, then posted to the main thread, where the
 * presenter shows it or the call is rejected with the reason.
 */
#include "cabinet/share/share_service.h"

#include <utility>

#include "cabinet/share/main_thread.h"

namespace cabinet::share {

ShareService::ShareService(std::shared_ptr<SharePresenter> presenter)
    : bridge::Service("Share", "CabinetShare"), presenter_(std::move(presenter)) {
  addMethod("canShare", bridge::ReturnKind::Promise,
            [this](const bridge::CallPtr& call) { canShare(call); });
  addMethod("share", bridge::ReturnKind::Promise,
            [this](const bridge::CallPtr& call) { share(call); });
}

void ShareService::canShare(const bridge::CallPtr& call) {
  call->resolve(bridge::Json{{"value", true}});
}

void ShareService::share(const bridge::CallPtr& call) {
  ShareRequest request = assembleShareRequest(*call);
  if (request.items.empty()) {
    call->reject(kNoItemsMessage);
    return;
  }
  // The scheduled work must not keep a released service alive.
  std::weak_ptr<bridge::Service> weakService = weak_from_this();
  postToMainThread([weakService, call, request = std::move(request)] {
    presentOnMainThread(weakService, call, request);
  });
}

void ShareService::presentOnMainThread(const std::weak_ptr<bridge::Service>& weakService,
                                       const bridge::CallPtr& call, const ShareRequest& request) {
  auto service = std::static_pointer_cast<ShareService>(weakService.lock());
  // The locked pointer also keeps the service, and with it the presenter, alive until present()
  // returns.
  if (!service) {
    call->reject(kNoServiceMessage);
    return;
  }
  if (!service->host()) {
    call->reject(kNoBridgeMessage);
    return;
  }
  if (!service->presenter_) {
    call->reject(kNoWindowMessage);
    return;
  }
  auto answer = [call](const ShareOutcome& outcome) { answerShareOutcome(*call, outcome); };
  // Presented leaves the call open: the answer holds it and settles it when the sheet ends. The
  // other two results are settled here, so a presenter returning them must not call the answer as
  // well.
  switch (service->presenter_->present(request, answer)) {
    case SharePresenter::Result::Presented:
      break;
    case SharePresenter::Result::SharingInProgress:
      call->reject(kInProgressMessage);
      break;
    case SharePresenter::Result::NoWindow:
      call->reject(kNoWindowMessage);
      break;
  }
}

}  // namespace cabinet::share
