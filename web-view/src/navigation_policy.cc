#include "cabinet/webview/navigation_policy.h"

#include <string>

#include "cabinet/base/main_thread.h"
#include "cabinet/base/object_ptr.h"
#include "cabinet/base/text.h"
#include "cabinet/bridge/log.h"
#include "cabinet/bridge/origin.h"
#include "cabinet/webview/browser_url.h"
#include "cabinet/webview/leave_gate.h"

namespace cabinet::webview {
namespace {

// The gate of a web view, owned by it.
constexpr const char* kGateKey = "cabinet-leave-gate";

LeaveGate* gateOf(WebKitWebView* view) {
  return static_cast<LeaveGate*>(g_object_get_data(G_OBJECT(view), kGateKey));
}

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

void logRefusal(LeaveGate& gate, LeaveGate::Verdict verdict, const char* uri) {
  if (!gate.shouldLogRefusal(verdict, LeaveGate::Clock::now())) return;
  const std::string shown = base::logSafeText(uri, 200);
  switch (verdict) {
    case LeaveGate::Verdict::NoActivation:
      bridge::logLine({"[Cabinet] Not opening", shown,
                       "in the browser: the player did not click or press a key for it"
                       " (more this minute are not logged)"});
      break;
    case LeaveGate::Verdict::OverLimit:
      bridge::logLine({"[Cabinet] Not opening", shown, "in the browser: already opened",
                       std::to_string(LeaveGate::kLaunchesPerMinute),
                       "times this minute (more this minute are not logged)"});
      break;
    case LeaveGate::Verdict::NotAWebUrl:
      bridge::logLine(
          {"[Cabinet] Not opening", shown,
           "in the browser: not a URL it can be given (more this minute are not logged)"});
      break;
    case LeaveGate::Verdict::Open:
      break;
  }
}

// An http(s) URI the page wants opened: the browser gets the shell's own
// rebuilding of it, if the player asked for it and the minute's launches allow.
// `engineSawGesture` is WebKit's word on the navigation, where it gives one.
void openInBrowser(WebKitWebView* view, const char* uri, bool engineSawGesture = true) {
  base::checkMainThread("openInBrowser");
  LeaveGate* gate = gateOf(view);
  if (!gate) return;
  const std::optional<std::string> url = browserUrl(uri ? uri : "");
  if (!url) return logRefusal(*gate, LeaveGate::Verdict::NotAWebUrl, uri);
  const LeaveGate::Verdict verdict =
      engineSawGesture ? gate->tryLeave(LeaveGate::Clock::now()) : LeaveGate::Verdict::NoActivation;
  if (verdict != LeaveGate::Verdict::Open) return logRefusal(*gate, verdict, uri);
  bridge::logLine({"[Cabinet] Opening in the default browser:", *url});
  glib::ErrorPtr error;
  if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, error.out()))
    bridge::logLine({"[Cabinet] No browser opened", *url, "-",
                     base::logSafeText(error ? error->message : "unknown error")});
}

WebKitNavigationAction* navigationAction(WebKitPolicyDecision* decision) {
  return webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

// The URI a navigation decision is about.
const char* requestUri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // A new window, never; web pages go to the browser.
      WebKitNavigationAction* action = navigationAction(decision);
      const char* uri = requestUri(action);
      if (isWebUri(uri)) openInBrowser(view, uri, webkit_navigation_action_is_user_gesture(action));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // These come for every frame without saying which: the main frame is
      // told apart once its response arrives, or its load fails.
      return FALSE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A main frame leaving the app that the runtime did not catch (a
      // location assignment, form.submit(), a refresh): refused here.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
      if (isAppUri(uri, appOriginOf(view))) return FALSE;
      if (isWebUri(uri)) openInBrowser(view, uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// window.open() asks for a web view without a policy decision: the page gets
// none, the browser gets the URI.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  const char* uri = requestUri(action);
  if (isWebUri(uri)) openInBrowser(view, uri, webkit_navigation_action_is_user_gesture(action));
  return nullptr;
}

// Only the main frame's loads fail here. One leaving the app fails before its
// page commits: keeping WebKit's error page out leaves the game's page showing.
gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                      gpointer) {
  if (isAppUri(uri, appOriginOf(view))) return FALSE;
  const bool refusedHere = g_error_matches(
      error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!refusedHere && isWebUri(uri)) openInBrowser(view, uri);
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
  bridge::logLine({"[Cabinet] Refused leaving the game for", base::logSafeText(uri, 200)});
  if (webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_load_uri(view, (appOriginOf(view) + "/index.html").c_str());
  }
}

// The player's presses, as GTK hands them to the view: nothing the page can
// make. Escape and F11 are the shell's and the desktop's, as in a browser.
gboolean onViewEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* gate = static_cast<LeaveGate*>(data);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_KEY_PRESS) {
    const guint key = gdk_key_event_get_keyval(event);
    if (key == GDK_KEY_Escape || key == GDK_KEY_F11) return FALSE;
  } else if (type != GDK_BUTTON_PRESS && type != GDK_TOUCH_END) {
    return FALSE;
  }
  gate->playerPressed(LeaveGate::Clock::now());
  return FALSE;
}

}  // namespace

bool leaveForBrowser(WebKitWebView* webView, const char* uri, const std::string& appOrigin) {
  if (!isWebUri(uri) || isAppUri(uri, appOrigin)) return false;
  openInBrowser(webView, uri);
  return true;
}

void installNavigationPolicy(WebKitWebView* webView, const std::string& appOrigin) {
  g_object_set_data_full(G_OBJECT(webView), kAppOriginKey, new std::string(appOrigin),
                         [](gpointer text) { delete static_cast<std::string*>(text); });
  auto* gate = new LeaveGate;
  g_object_set_data_full(G_OBJECT(webView), kGateKey, gate,
                         [](gpointer data) { delete static_cast<LeaveGate*>(data); });
  GtkEventController* presses = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
  g_signal_connect(presses, "event", G_CALLBACK(&onViewEvent), gate);
  gtk_widget_add_controller(GTK_WIDGET(webView), presses);
  g_signal_connect(webView, "load-changed", G_CALLBACK(&onLoadChanged), nullptr);
  g_signal_connect(webView, "decide-policy", G_CALLBACK(&onDecidePolicy), nullptr);
  g_signal_connect(webView, "load-failed", G_CALLBACK(&onLoadFailed), nullptr);
  g_signal_connect(webView, "create", G_CALLBACK(&onCreate), nullptr);
}

}  // namespace cabinet::webview
