/*
 * Checks how canvasAccelerated() weighs the game's wish against the engine's version. Each row
 * gives both inputs and the answer, and one test body compares them. No row asks for the version
 * of the engine installed, so the results are the same on every machine.
 */
#include "cabinet/webview/canvas_acceleration.h"

#include <gtest/gtest.h>

#include <string>

namespace cabinet::webview {
namespace {

struct VersionCase {
  const char* name;
  EngineVersion version;
  // Empty when the game states no wish, which leaves the choice to the version; a value wins over
  // the version either way.
  std::optional<bool> requested;
  bool accelerated;
};

class CanvasAcceleration : public testing::TestWithParam<VersionCase> {};

TEST_P(CanvasAcceleration, OffOnEnginesWithTheCacheBugUnlessTheGameAsks) {
  const VersionCase& row = GetParam();
  EXPECT_EQ(canvasAccelerated(row.requested, row.version), row.accelerated);
}

// 2.50.99 and 2.52.0 show that micro does not matter below the boundary, and 3.0.0 that minor
// counts only within its major: 0 is less than 52, yet the canvas is accelerated.
INSTANTIATE_TEST_SUITE_P(
    Engine, CanvasAcceleration,
    testing::Values(VersionCase{"Debian12Engine", {2, 50, 6}, std::nullopt, false},
                    VersionCase{"LastBefore", {2, 50, 99}, std::nullopt, false},
                    VersionCase{"DevelopmentSeriesBefore", {2, 51, 4}, std::nullopt, false},
                    VersionCase{"OlderSeries", {2, 44, 0}, std::nullopt, false},
                    VersionCase{"FirstFixed", {2, 52, 0}, std::nullopt, true},
                    VersionCase{"LaterFixed", {2, 54, 1}, std::nullopt, true},
                    VersionCase{"NextMajor", {3, 0, 0}, std::nullopt, true},
                    VersionCase{"GameAsksOnABuggyEngine", {2, 50, 6}, true, true},
                    VersionCase{"GameAsksOffOnAFixedEngine", {2, 52, 0}, false, false}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cabinet::webview
