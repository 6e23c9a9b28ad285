#pragma once

#include <cstdint>

// What a gamepad's buttons do on the shell's own screens, apart from their
// widgets: loads no GTK and is tested without a display.

namespace cabinet::webview {

enum class PadAction { None, Choose, Cancel, Previous, Next };

// `button` is a Linux input event code, as libmanette reports it.
PadAction padButtonAction(std::uint16_t button);

}  // namespace cabinet::webview
