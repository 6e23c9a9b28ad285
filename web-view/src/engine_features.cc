/*
 * Finds which positions in the engine's feature list hold a feature to switch on.
 */
#include "cabinet/webview/engine_features.h"

#include <algorithm>

namespace cabinet::webview {

std::vector<std::size_t> enabledFeatureIndices(
    const std::vector<std::optional<std::string>>& keys) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A missing key is skipped but still counted, so later indices keep matching the list.
    if (!keys[i]) continue;
    if (std::any_of(kEnabledEngineFeatures.begin(), kEnabledEngineFeatures.end(),
                    [&](const EngineFeature& feature) { return feature.identifier == *keys[i]; }))
      indices.push_back(i);
  }
  return indices;
}

}  // namespace cabinet::webview
