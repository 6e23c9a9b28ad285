#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cabinet::webview {

// The web engine's refresh-rate switches, as found at run time. An interface
// for tests/web-view/refresh_rate_test.cc: WebKitGTK has no direct setter,
// so only a stand-in engine can show that step and its line.
class RefreshRateSwitches {
 public:
  virtual ~RefreshRateSwitches() = default;
  // The key of every run-time feature, in order (nullopt for a feature without
  // a readable key); nullopt when the engine offers no feature list.
  virtual std::optional<std::vector<std::optional<std::string>>> featureKeys() = 0;
  virtual bool canSetFeatureEnabled() const = 0;
  virtual void setFeatureEnabled(std::size_t index, bool enabled) = 0;
  // The direct setter of the 60 fps preference, when the engine has one.
  virtual bool hasDirectSetter() const = 0;
  virtual void setPreferPageRenderingUpdatesNear60FPS(bool prefer) = 0;
};

// Lets the page render at the display's full refresh rate: switches off every
// feature preferring updates near 60 fps, then calls the direct setter, each
// step only where the engine offers it, printing one line per switch used.
void unlockHighRefreshRate(RefreshRateSwitches& switches);

// True for the keys naming the 60 fps preference: the original key and
// WebKitGTK's identifier of it.
bool isPreferNear60FpsKey(const std::string& key);

}  // namespace cabinet::webview
