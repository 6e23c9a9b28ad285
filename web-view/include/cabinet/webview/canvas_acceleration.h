#pragma once

#include <optional>

namespace cabinet::webview {

struct EngineVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
};

// Before 2.52 the engine can release a 2D canvas's GPU resources on its
// compositor thread while the page's thread draws with them, which corrupts
// their cache and ends the web process now and then (about twice an hour of
// play under software GL). The fix came with 2.52.0.
bool engineHasCanvasCacheBug(EngineVersion version);

// Whether the 2D canvas is accelerated: as the game asks, else off on an
// engine with that bug and on otherwise.
bool canvasAccelerated(std::optional<bool> requested, EngineVersion version);

// The engine the shell runs on (webkit_get_*_version).
EngineVersion runningEngineVersion();

}  // namespace cabinet::webview
