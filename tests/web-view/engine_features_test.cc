#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/engine_features.h"
#include "cabinet/webview/refresh_rate.h"
#include "cabinet/webview/webkit_engine_features.h"

namespace cabinet::webview {
namespace {

using FeatureList = glib::Handle<WebKitFeatureList, webkit_feature_list_unref>;

bool listed(std::string_view identifier) {
  return std::any_of(
      kEnabledEngineFeatures.begin(), kEnabledEngineFeatures.end(),
      [&](const EngineFeature& feature) { return feature.identifier == identifier; });
}

// The settings a web view is made with, as this machine's engine reads them:
// each listed feature is on, the 60 fps preference off, every other one as
// the engine ships it.
TEST(EngineFeatures, TheEngineSeesTheListedFeaturesOnAndNoOther) {
  auto settings = glib::ObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  auto untouched = glib::ObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  applyEngineFeatures(settings.get());
  FeatureList features(webkit_settings_get_all_features());
  ASSERT_TRUE(features);
  int found = 0;
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const char* id = webkit_feature_get_identifier(feature);
    const bool on = webkit_settings_get_feature_enabled(settings.get(), feature);
    if (id && listed(id)) {
      ++found;
      EXPECT_TRUE(on) << id;
    } else if (id && isPreferNear60FpsKey(id)) {
      EXPECT_FALSE(on) << id;
    } else {
      EXPECT_EQ(on, webkit_settings_get_feature_enabled(untouched.get(), feature))
          << (id ? id : "(a feature without identifier)");
    }
  }
  // A feature the engine renamed or dropped would otherwise go unseen.
  EXPECT_EQ(found, static_cast<int>(kEnabledEngineFeatures.size()));
}

}  // namespace
}  // namespace cabinet::webview
