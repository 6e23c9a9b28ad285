#include "cabinet/webview/navigation_policy.h"

#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/bridge/log.h"
#include "cabinet/bridge/origin.h"

namespace cabinet::webview {
namespace {

constexpr const char* kAppOriginKey = "cabinet-app-origin";

// The game's origin, kept on the web view by installNavigationPolicy.
const std::string& appOriginOf(WebKitWebView* view) {
  return *static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), kAppOriginKey));
}

bool isAppUri(const char* uri, const std::string& appOrigin) {
  return uri && bridge::urlHasOrigin(uri, appOrigin);
}

bool isWebUri(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

void openInBrowser(const char* uri) {
  bridge::logLine({"[Cabinet] Opening in the default browser:", uri});
  glib::ErrorPtr error;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, error.out()))
    bridge::logLine(
        {"[Cabinet] No browser opened", uri, "-", error ? error->message : "unknown error"});
}

// The URI a navigation decision is about.
const char* requestUri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

// A navigation leaving the app in the main frame, or a new window: web pages
// go to the browser, nothing else loads.
void divert(WebKitPolicyDecision* decision, const char* uri) {
  if (isWebUri(uri)) openInBrowser(uri);
  webkit_policy_decision_ignore(decision);
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      divert(decision, requestUri(decision));
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // These come for every frame without saying which: the main frame is
      // told apart once its response arrives, or its load fails.
      return FALSE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
      if (isAppUri(uri, appOriginOf(view))) return FALSE;
      divert(decision, uri);
      return TRUE;
    }
  }
  return FALSE;
}

// window.open() asks for a web view without a policy decision: the page gets
// none, the browser gets the URI.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (isWebUri(uri)) openInBrowser(uri);
  return nullptr;
}

// Only the main frame's loads fail here. One leaving the app fails before its
// page commits: keeping WebKit's error page out leaves the game's page showing.
gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                      gpointer) {
  if (isAppUri(uri, appOriginOf(view))) return FALSE;
  const bool refusedHere = g_error_matches(
      error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!refusedHere && isWebUri(uri)) openInBrowser(uri);
  return TRUE;
}

// about:blank and about:srcdoc load without a request or a response, and
// their navigation decisions do not say which frame they are for, so a main
// frame that went there is only seen once it has. Going back restores the
// game's page as it was, from the back-forward cache when the engine kept it.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  if (!scheme || std::string_view(scheme) != "about") return;
  bridge::logLine({"[Cabinet] Refused leaving the game for", uri});
  if (webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_load_uri(view, (appOriginOf(view) + "/index.html").c_str());
  }
}

}  // namespace

bool leaveForBrowser(const char* uri, const std::string& appOrigin) {
  if (!isWebUri(uri) || isAppUri(uri, appOrigin)) return false;
  openInBrowser(uri);
  return true;
}

void installNavigationPolicy(WebKitWebView* webView, const std::string& appOrigin) {
  g_object_set_data_full(G_OBJECT(webView), kAppOriginKey, new std::string(appOrigin),
                         [](gpointer text) { delete static_cast<std::string*>(text); });
  g_signal_connect(webView, "load-changed", G_CALLBACK(&onLoadChanged), nullptr);
  g_signal_connect(webView, "decide-policy", G_CALLBACK(&onDecidePolicy), nullptr);
  g_signal_connect(webView, "load-failed", G_CALLBACK(&onLoadFailed), nullptr);
  g_signal_connect(webView, "create", G_CALLBACK(&onCreate), nullptr);
}

}  // namespace cabinet::webview
