#include "page_media_probe.h"

namespace cabinet::testing {

PageMediaProbe::PageMediaProbe(bridge::HostController& host)
    : Service("PageMedia", "PageMediaProbe") {
  // The event is queued before the answer, and the page handles both in order.
  addMethod("suspend", bridge::ReturnKind::Promise, [&host](const bridge::CallPtr& call) {
    host.setPageMediaSuspended(true);
    call->resolve();
  });
  addMethod("resume", bridge::ReturnKind::Promise, [&host](const bridge::CallPtr& call) {
    host.setPageMediaSuspended(false);
    call->resolve();
  });
}

}  // namespace cabinet::testing
