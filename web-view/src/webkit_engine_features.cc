/*
 * Reads WebKit's feature list once, switches off the 60 fps preference through
 * unlockHighRefreshRate, then turns on the features that enabledFeatureIndices picks. Both steps
 * address a feature by its position, so the keys must mirror WebKit's list entry by entry.
 */
#include "cabinet/webview/webkit_engine_features.h"

#include <optional>
#include <string>
#include <vector>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/engine_features.h"
#include "cabinet/webview/refresh_rate.h"

namespace cabinet::webview {
namespace {

using Keys = std::vector<std::optional<std::string>>;

// The refresh-rate switches over a feature list already read. WebKitGTK
// exports no direct setter of the 60 fps preference: only the feature applies.
class WebKitSwitches final : public RefreshRateSwitches {
 public:
  // Borrows all it is given: the settings, the list and the keys must outlive this object.
  WebKitSwitches(WebKitSettings* settings, WebKitFeatureList* features, const Keys& keys)
      : settings_(settings), features_(features), keys_(keys) {}

  std::optional<Keys> featureKeys() override {
    return features_ ? std::optional<Keys>(keys_) : std::nullopt;
  }
  bool canSetFeatureEnabled() const override { return settings_ && features_; }
  void setFeatureEnabled(std::size_t index, bool enabled) override {
    webkit_settings_set_feature_enabled(settings_, webkit_feature_list_get(features_, index),
                                        enabled);
  }
  bool hasDirectSetter() const override { return false; }
  // Left empty because hasDirectSetter returns false, which keeps unlockHighRefreshRate from
  // calling it.
  void setPreferPageRenderingUpdatesNear60FPS(bool) override {}

 private:
  WebKitSettings* settings_;
  WebKitFeatureList* features_;
  const Keys& keys_;
};

}  // namespace

void applyEngineFeatures(WebKitSettings* settings) {
  glib::Handle<WebKitFeatureList, webkit_feature_list_unref> features(
      webkit_settings_get_all_features());
  Keys keys;
  const gsize count = features ? webkit_feature_list_get_length(features.get()) : 0;
  for (gsize i = 0; i < count; ++i) {
    const char* id = webkit_feature_get_identifier(webkit_feature_list_get(features.get(), i));
    // A feature without an identifier still takes a slot. If entry 3 were skipped, the key of
    // entry 4 would land at 3 and the wrong feature would be switched.
    keys.push_back(id ? std::optional<std::string>(id) : std::nullopt);
  }
  WebKitSwitches switches(settings, features.get(), keys);
  unlockHighRefreshRate(switches);
  // The switches check for null themselves, but the loop below does not. It runs last, so a
  // feature picked there ends up on whatever the refresh-rate step did.
  if (!settings || !features) return;
  for (std::size_t index : enabledFeatureIndices(keys))
    webkit_settings_set_feature_enabled(settings, webkit_feature_list_get(features.get(), index),
                                        TRUE);
}

}  // namespace cabinet::webview
