#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabinet::webview {

struct EngineFeature {
  std::string_view identifier;  // the engine's run-time feature identifier
  std::string_view reason;
};

// Run-time features the engine ships switched off that games use and that
// reach nothing beyond the game's own window and storage.
inline constexpr std::array kEnabledEngineFeatures = {
    EngineFeature{"AllowWebGLInWorkers",
                  "engines render from a worker through OffscreenCanvas with WebGL"},
    EngineFeature{"StorageAPI", "navigator.storage: engines ask for persistent storage"},
    EngineFeature{"StorageAPIEstimate", "navigator.storage.estimate(): engines size caches"},
    EngineFeature{"FileSystem",
                  "the origin's private file system, where WebAssembly ports keep saves"},
    EngineFeature{"FileSystemWritableStream", "writing files of the origin's private file system"},
    EngineFeature{"AccessHandle", "needed here for createWritable() of that file system"},
    EngineFeature{"GamepadVibrationActuator", "gamepad rumble"},
    EngineFeature{"ScreenOrientationAPI", "screen.orientation, read by engines' scale managers"},
};

// Indices into `keys` (the engine's feature identifiers, in its order) of the
// features to switch on; identifiers the engine does not have are skipped.
std::vector<std::size_t> enabledFeatureIndices(const std::vector<std::optional<std::string>>& keys);

}  // namespace cabinet::webview
