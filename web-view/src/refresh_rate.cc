/*
 * Turns off WebKit's preference for rendering pages near 60 fps, first by feature key and then by
 * direct setter, using whichever of the two the given switches support.
 */
#include "cabinet/webview/refresh_rate.h"

#include "cabinet/bridge/log.h"

namespace cabinet::webview {

bool isPreferNear60FpsKey(const std::string& key) {
  return key == "PreferPageRenderingUpdatesNear60FPSEnabled" ||
         key == "PreferPageRenderingUpdatesNear60FPS";
}

void unlockHighRefreshRate(RefreshRateSwitches& switches) {
  // The keys are read first because an implementation may load its feature list there, which
  // canSetFeatureEnabled and setFeatureEnabled then rely on. The index passed on is the key's
  // position in that list.
  if (auto keys = switches.featureKeys()) {
    for (std::size_t i = 0; i < keys->size(); ++i) {
      const std::optional<std::string>& key = (*keys)[i];
      if (!key || !isPreferNear60FpsKey(*key) || !switches.canSetFeatureEnabled()) continue;
      switches.setFeatureEnabled(i, false);
      bridge::logLine(
          {"[ProMotion]", "Successfully disabled PreferPageRenderingUpdatesNear60FPSEnabled"});
    }
  }
  if (switches.hasDirectSetter()) {
    switches.setPreferPageRenderingUpdatesNear60FPS(false);
    bridge::logLine(
        {"[ProMotion]", "Successfully invoked _setPreferPageRenderingUpdatesNear60FPS:false"});
  }
}

}  // namespace cabinet::webview
