#include "cabinet/webview/engine_features.h"

#include <gtest/gtest.h>

namespace cabinet::webview {
namespace {

TEST(EngineFeatures, SwitchesOnTheListedFeaturesTheEngineHas) {
  const std::vector<std::optional<std::string>> keys = {
      "WebGL", std::nullopt, "AllowWebGLInWorkers", "WebGPU", "StorageAPI", "FileSystem"};
  EXPECT_EQ(enabledFeatureIndices(keys), (std::vector<std::size_t>{2, 4, 5}));
  EXPECT_TRUE(enabledFeatureIndices({}).empty());
}

}  // namespace
}  // namespace cabinet::webview
