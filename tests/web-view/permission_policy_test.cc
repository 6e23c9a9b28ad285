/*
 * Checks the permission table and the decision function against one list of kinds. Each kind runs
 * through two tests, one for its decision and one for whether kPermissionPolicy has a row for it.
 * A last test goes the other way, from the policy's rows back to the list, so neither can grow
 * without the other.
 */
#include "cabinet/webview/permission_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace cabinet::webview {
namespace {

using enum PermissionDecision;

struct KindCase {
  const char* kind;
  const char* reachedBy;  // how the engine asks the shell; "" for never
  PermissionDecision decision;
};

// One row per kind a page can make the engine ask for, and the kinds no
// request, query or policy carries, which must not be rows.
constexpr KindCase kKinds[] = {
    {"screen-wake-lock", "query", Granted},
    {"pointer-lock", "request", Granted},
    {"autoplay", "website policy", Granted},
    {"storage-access", "request", Granted},
    {"camera", "request, query", Denied},
    {"microphone", "request, query", Denied},
    {"display-capture", "request", Denied},
    {"geolocation", "request, query", Denied},
    {"notifications", "request, query", Denied},
    {"clipboard", "request", Denied},
    {"media-keys", "request", Denied},
    {"device-info", "request", Denied},
    {"fullscreen", "", Denied},
    {"gamepad", "", Denied},
    {"persistent-storage", "", Denied},
    {"push", "", Denied},
    {"midi", "", Denied},
    {"media-plugins", "", Denied},
    {"not-a-permission", "", Denied},
    {"", "", Denied},
};

class PermissionPolicyTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PermissionPolicyTest, Decides) {
  EXPECT_EQ(decidePermission(GetParam().kind), GetParam().decision);
}

// The decision alone cannot show this: camera is denied by its row, fullscreen is denied with no
// row at all. An empty reachedBy therefore demands that the row be absent.
TEST_P(PermissionPolicyTest, IsARowOnlyWhenTheEngineAsks) {
  bool inTable = false;
  for (const PermissionRule& rule : kPermissionPolicy)
    inTable = inTable || rule.kind == GetParam().kind;
  EXPECT_EQ(inTable, *GetParam().reachedBy != '\0');
}

INSTANTIATE_TEST_SUITE_P(Kinds, PermissionPolicyTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) {
                           // gtest refuses empty names and dashes, so the empty kind is called
                           // "empty" and "screen-wake-lock" becomes "screen_wake_lock".
                           std::string name = *info.param.kind ? info.param.kind : "empty";
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A plain TEST needs a suite name other than the fixture's, as gtest does not let the two share
// one. A policy row added without a case above fails here and prints its kind.
TEST(PermissionPolicy, EveryRowIsACase) {
  for (const PermissionRule& rule : kPermissionPolicy) {
    bool found = false;
    for (const KindCase& c : kKinds) found = found || rule.kind == c.kind;
    EXPECT_TRUE(found) << rule.kind;
  }
}

}  // namespace
}  // namespace cabinet::webview
