/*
 * Looks a permission up by exact, case-sensitive name; the first matching row decides.
 */
#include "cabinet/webview/permission_policy.h"

namespace cabinet::webview {

PermissionDecision decidePermission(std::string_view kind) {
  for (const PermissionRule& rule : kPermissionPolicy)
    if (rule.kind == kind) return rule.decision;
  return PermissionDecision::Denied;
}

}  // namespace cabinet::webview
