/*
 * Checks which switches unlockHighRefreshRate() throws and what it logs for each. FakeSwitches
 * stands in for the engine and records the calls, while the fixture diverts the log into a list of
 * lines. Each test sets up the fake, makes the call and compares both records, so a switch thrown
 * silently or a line without a switch fails.
 */
#include "cabinet/webview/refresh_rate.h"

#include <gtest/gtest.h>

#include "cabinet/bridge/log.h"

namespace cabinet::webview {
namespace {

using Keys = std::vector<std::optional<std::string>>;

// A web engine offering whichever switches a test gives it.
class FakeSwitches final : public RefreshRateSwitches {
 public:
  // Without a value the engine offers no feature list at all; an empty element is a feature that
  // has no identifier.
  std::optional<Keys> keys;
  bool featureSetter = true;
  bool directSetter = false;
  // Both setters write to this one list, so comparing it also checks the order between them.
  std::vector<std::string> calls;

  std::optional<Keys> featureKeys() override { return keys; }
  bool canSetFeatureEnabled() const override { return featureSetter; }
  void setFeatureEnabled(std::size_t index, bool enabled) override {
    calls.push_back("feature " + std::to_string(index) + (enabled ? " on" : " off"));
  }
  bool hasDirectSetter() const override { return directSetter; }
  void setPreferPageRenderingUpdatesNear60FPS(bool prefer) override {
    calls.push_back(std::string("direct ") + (prefer ? "on" : "off"));
  }
};

class RefreshRateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture and stays installed until it is replaced, so TearDown() must
    // put the old one back before the fixture is destroyed.
    previous_ = bridge::setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override { bridge::setLogSink(previous_); }

  std::vector<std::string> lines;
  FakeSwitches switches;

 private:
  bridge::LogSink previous_;
};

constexpr const char* kDisabledLine =
    "[ProMotion] Successfully disabled PreferPageRenderingUpdatesNear60FPSEnabled";
constexpr const char* kInvokedLine =
    "[ProMotion] Successfully invoked _setPreferPageRenderingUpdatesNear60FPS:false";

TEST_F(RefreshRateTest, SwitchesOffEveryMatchingFeature) {
  // Positions count: the entry without identifier keeps its slot 2, so the second match is
  // switched off as index 3. The lower-case spelling at index 4 must be left alone, as the match
  // is case-sensitive.
  switches.keys =
      Keys{"WebGL", "PreferPageRenderingUpdatesNear60FPS", std::nullopt,
           "PreferPageRenderingUpdatesNear60FPSEnabled", "preferpagerenderingupdatesnear60fps"};
  unlockHighRefreshRate(switches);
  EXPECT_EQ(switches.calls, (std::vector<std::string>{"feature 1 off", "feature 3 off"}));
  EXPECT_EQ(lines, (std::vector<std::string>{kDisabledLine, kDisabledLine}));
}

// The direct setter is used as well as the feature, not just as a fallback, so each leaves its own
// log line.
TEST_F(RefreshRateTest, BothSwitchesFeatureFirst) {
  switches.keys = Keys{"PreferPageRenderingUpdatesNear60FPSEnabled"};
  switches.directSetter = true;
  unlockHighRefreshRate(switches);
  EXPECT_EQ(switches.calls, (std::vector<std::string>{"feature 0 off", "direct off"}));
  EXPECT_EQ(lines, (std::vector<std::string>{kDisabledLine, kInvokedLine}));
}

TEST_F(RefreshRateTest, NothingToSwitchPrintsNothing) {
  struct Case {
    std::optional<Keys> keys;
    bool featureSetter;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},                                  // no feature list
      {Keys{}, true},                                        // an empty one
      {Keys{"WebGL", std::nullopt}, true},                   // without the key
      {Keys{"PreferPageRenderingUpdatesNear60FPS"}, false},  // without a setter
  };
  // The rows share one fake and one log, so a call or line from any row is still there for the
  // checks after the loop. The direct setter stays absent throughout, by the fake's default.
  for (const Case& c : cases) {
    switches.keys = c.keys;
    switches.featureSetter = c.featureSetter;
    unlockHighRefreshRate(switches);
  }
  EXPECT_TRUE(switches.calls.empty());
  EXPECT_TRUE(lines.empty());
}

TEST_F(RefreshRateTest, DirectSetterAlone) {
  // The fake's keys are left unset, so the missing feature list must not end the work before the
  // direct setter is tried.
  switches.directSetter = true;
  unlockHighRefreshRate(switches);
  EXPECT_EQ(switches.calls, std::vector<std::string>{"direct off"});
  EXPECT_EQ(lines, std::vector<std::string>{kInvokedLine});
}

}  // namespace
}  // namespace cabinet::webview
