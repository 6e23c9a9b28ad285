// The policies as WebKit is handed them, and its reasons as the shell names
// them: these need the engine's library, not a display.
#include <gtest/gtest.h>

#include "cabinet/webview/page_recovery.h"
#include "cabinet/webview/webkit_permissions.h"

namespace cabinet::webview {
namespace {

TEST(PermissionPolicy, AutoplayIsDecidedByTheRow) {
  auto policies = makeWebsitePolicies();
  EXPECT_EQ(webkit_website_policies_get_autoplay_policy(policies.get()), WEBKIT_AUTOPLAY_ALLOW);
}

TEST(PageRecoveryTest, EveryReasonIsNamed) {
  for (auto reason : {WEBKIT_WEB_PROCESS_CRASHED, WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT,
                      WEBKIT_WEB_PROCESS_TERMINATED_BY_API}) {
    EXPECT_STRNE(terminationReasonText(reason), "the web process ended for an unknown reason");
  }
  EXPECT_STREQ(terminationReasonText(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT),
               "the web process exceeded its memory limit");
}

}  // namespace
}  // namespace cabinet::webview
