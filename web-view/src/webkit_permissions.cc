/*
 * Translates WebKit's permission requests and state queries into the names decidePermission knows,
 * and answers them at once without a prompt of its own. Requests pass through requestKinds, since
 * one may cover several kinds, while queries already carry a name. Autoplay follows the same
 * policy but travels separately, as website policies that a web view takes when it is constructed.
 */
#include "cabinet/webview/webkit_permissions.h"

#include <string_view>
#include <vector>

#include "cabinet/webview/permission_policy.h"

namespace cabinet::webview {
namespace {

// The kinds a request asks for; empty for a request of a type the policy does
// not know, which is then refused.
std::vector<std::string_view> requestKinds(WebKitPermissionRequest* request) {
  // One media request can ask for several devices together, so this branch collects kinds instead
  // of returning a single one. If no check matches, the list stays empty.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<std::string_view> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back("microphone");
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back("camera");
    if (webkit_user_media_permission_is_for_display_device(media))
      kinds.push_back("display-capture");
    return kinds;
  }
  // The views point at string literals, so they remain valid after the return.
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {"pointer-lock"};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return {"storage-access"};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {"geolocation"};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {"notifications"};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {"clipboard"};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return {"media-keys"};
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {"device-info"};
  return {};
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  const std::vector<std::string_view> kinds = requestKinds(request);
  // Allowing a request allows all of it, so each kind must be granted: with the microphone granted
  // and the camera not, the whole request is denied. Starting from false for an empty list
  // matters, as the loop alone would grant it.
  bool granted = !kinds.empty();
  for (std::string_view kind : kinds)
    granted = granted && decidePermission(kind) == PermissionDecision::Granted;
  if (granted)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  // Tells WebKit that the request has been answered, so its default handler does not run.
  return TRUE;
}

gboolean onPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  const char* name = webkit_permission_state_query_get_name(query);
  // A missing name counts as denied. The answer is either granted or denied; the prompt state is
  // not reported.
  const bool granted = name != nullptr && decidePermission(name) == PermissionDecision::Granted;
  webkit_permission_state_query_finish(
      query, granted ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

}  // namespace

glib::ObjectPtr<WebKitWebsitePolicies> makeWebsitePolicies() {
  // The settings' own switch alone still leaves an AudioContext suspended
  // and play() refused.
  const bool autoplay = decidePermission("autoplay") == PermissionDecision::Granted;
  // The arguments are property name and value pairs, and the closing nullptr ends them.
  return glib::ObjectPtr<WebKitWebsitePolicies>::adopt(webkit_website_policies_new_with_policies(
      "autoplay", autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY, nullptr));
}

// Connect before loading a page: a request made earlier gets WebKit's default answer. The handlers
// need no user data, so nothing has to be kept alive beside the view.
void installPermissionPolicy(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(onPermissionQuery), nullptr);
}

}  // namespace cabinet::webview
