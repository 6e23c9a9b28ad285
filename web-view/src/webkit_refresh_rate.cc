/*
 * Applies the refresh-rate logic to a WebKitSettings object, with a feature list read on demand
 * and a direct setter looked up in the running process. featureKeys loads and keeps the list that
 * the later calls index into, so it must run before them.
 */
#include "cabinet/webview/webkit_refresh_rate.h"

#include <dlfcn.h>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/refresh_rate.h"

namespace cabinet::webview {
namespace {

using FeatureList = glib::Handle<WebKitFeatureList, webkit_feature_list_unref>;
using DirectSetter = void (*)(WebKitSettings*, gboolean);

// WebKitGTK has no public direct setter; a build that adds one would export it
// under this name.
constexpr const char* kDirectSetterSymbol =
    "webkit_settings_set_prefer_page_rendering_updates_near_60fps";

class WebKitSwitches final : public RefreshRateSwitches {
 public:
  // The lookup searches what the process has already loaded and gives null when the symbol is
  // absent, which hasDirectSetter reports as false. A symbol carries no type, so the signature
  // comes from DirectSetter alone.
  explicit WebKitSwitches(WebKitSettings* settings)
      : settings_(settings),
        directSetter_(reinterpret_cast<DirectSetter>(dlsym(RTLD_DEFAULT, kDirectSetterSymbol))) {}

  std::optional<std::vector<std::optional<std::string>>> featureKeys() override {
    // Kept in a member because setFeatureEnabled needs the same list after this returns. Another
    // call replaces it.
    features_ = FeatureList(webkit_settings_get_all_features());
    if (!features_) return std::nullopt;
    std::vector<std::optional<std::string>> keys;
    const gsize count = webkit_feature_list_get_length(features_.get());
    for (gsize i = 0; i < count; ++i) {
      const char* id = webkit_feature_get_identifier(webkit_feature_list_get(features_.get(), i));
      // Nameless features keep an empty slot, so that positions match the list.
      keys.push_back(id ? std::optional<std::string>(id) : std::nullopt);
    }
    return keys;
  }
  bool canSetFeatureEnabled() const override { return settings_ && features_; }
  void setFeatureEnabled(std::size_t index, bool enabled) override {
    webkit_settings_set_feature_enabled(settings_, webkit_feature_list_get(features_.get(), index),
                                        enabled);
  }
  bool hasDirectSetter() const override { return settings_ && directSetter_; }
  // Call only after hasDirectSetter returned true, as the pointer may be null.
  void setPreferPageRenderingUpdatesNear60FPS(bool prefer) override {
    directSetter_(settings_, prefer);
  }

 private:
  WebKitSettings* settings_;
  DirectSetter directSetter_;
  FeatureList features_;
};

}  // namespace

void unlockHighRefreshRate(WebKitSettings* settings) {
  WebKitSwitches switches(settings);
  // Hands over to the overload that works on the interface. The switches, and the feature list
  // they hold, are released on return.
  unlockHighRefreshRate(static_cast<RefreshRateSwitches&>(switches));
}

}  // namespace cabinet::webview
