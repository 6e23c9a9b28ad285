#include "cabinet/webview/webkit_engine_features.h"

#include <optional>
#include <string>
#include <vector>

#include "cabinet/base/object_ptr.h"
#include "cabinet/webview/engine_features.h"

namespace cabinet::webview {

void enableEngineFeatures(WebKitSettings* settings) {
  glib::Handle<WebKitFeatureList, webkit_feature_list_unref> features(
      webkit_settings_get_all_features());
  if (!settings || !features) return;
  std::vector<std::optional<std::string>> keys;
  const gsize count = webkit_feature_list_get_length(features.get());
  for (gsize i = 0; i < count; ++i) {
    const char* id = webkit_feature_get_identifier(webkit_feature_list_get(features.get(), i));
    keys.push_back(id ? std::optional<std::string>(id) : std::nullopt);
  }
  for (std::size_t index : enabledFeatureIndices(keys))
    webkit_settings_set_feature_enabled(settings, webkit_feature_list_get(features.get(), index),
                                        TRUE);
}

}  // namespace cabinet::webview
