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
// or desktop beyond the window is refused. Each row is a request, a
// permission-state query or a policy the engine hands the shell; what the
// engine decides itself (fullscreen, gamepads, persistent storage) has none.
inline constexpr std::array kPermissionPolicy = {
    // Queries: navigator.wakeLock.
    PermissionRule{"screen-wake-lock", PermissionDecision::Granted},
    // Requests: requestPointerLock().
    PermissionRule{"pointer-lock", PermissionDecision::Granted},
    // The web view's website policy: sound starts without a click.
    PermissionRule{"autoplay", PermissionDecision::Granted},
    // Requests: document.requestStorageAccess() of a frame from another site
    // (a first-party page's resolves without asking). The game chose to embed
    // the frame; it keeps its own cookies as it would in a browser tab.
    PermissionRule{"storage-access", PermissionDecision::Granted},
    // Requests (getUserMedia, getDisplayMedia) and queries.
    PermissionRule{"camera", PermissionDecision::Denied},
    PermissionRule{"microphone", PermissionDecision::Denied},
    PermissionRule{"display-capture", PermissionDecision::Denied},
    // Requests and queries.
    PermissionRule{"geolocation", PermissionDecision::Denied},
    // Requests and queries; a "push" query reaches the shell as this.
    PermissionRule{"notifications", PermissionDecision::Denied},
    // Requests: clipboard reads, encrypted media, device labels.
    PermissionRule{"clipboard", PermissionDecision::Denied},
    PermissionRule{"media-keys", PermissionDecision::Denied},
    PermissionRule{"device-info", PermissionDecision::Denied},
};

// The table's decision; anything the table does not name is denied.
PermissionDecision decidePermission(std::string_view kind);

}  // namespace cabinet::webview
