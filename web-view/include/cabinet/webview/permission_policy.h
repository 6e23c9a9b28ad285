#pragma once

#include <array>
#include <string_view>

namespace cabinet::webview {

enum class PermissionDecision { Granted, Denied };

struct PermissionRule {
  std::string_view kind;  // the Permissions API name where there is one
  PermissionDecision decision;
};

// What a game may use without asking anyone: there is no one to ask, the
// window is the whole game. Everything that reaches the user's devices, data
// or desktop beyond the window is refused.
inline constexpr std::array kPermissionPolicy = {
    PermissionRule{"screen-wake-lock", PermissionDecision::Granted},
    PermissionRule{"pointer-lock", PermissionDecision::Granted},
    PermissionRule{"fullscreen", PermissionDecision::Granted},
    PermissionRule{"gamepad", PermissionDecision::Granted},
    PermissionRule{"autoplay", PermissionDecision::Granted},
    PermissionRule{"persistent-storage", PermissionDecision::Granted},
    PermissionRule{"storage-access", PermissionDecision::Granted},
    PermissionRule{"camera", PermissionDecision::Denied},
    PermissionRule{"microphone", PermissionDecision::Denied},
    PermissionRule{"display-capture", PermissionDecision::Denied},
    PermissionRule{"geolocation", PermissionDecision::Denied},
    PermissionRule{"notifications", PermissionDecision::Denied},
    PermissionRule{"push", PermissionDecision::Denied},
    PermissionRule{"clipboard", PermissionDecision::Denied},
    PermissionRule{"media-keys", PermissionDecision::Denied},
    PermissionRule{"device-info", PermissionDecision::Denied},
    PermissionRule{"media-plugins", PermissionDecision::Denied},
    PermissionRule{"midi", PermissionDecision::Denied},
};

// The table's decision; anything the table does not name is denied.
PermissionDecision decidePermission(std::string_view kind);

}  // namespace cabinet::webview
