#include "cabinet/webview/spent_process.h"

namespace cabinet::webview {
namespace {

constexpr const char* kArmedKey = "cabinet-spent-process-armed";

void arm(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kArmedKey, GINT_TO_POINTER(1));
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED || !g_object_get_data(G_OBJECT(view), kArmedKey)) return;
  g_object_set_data(G_OBJECT(view), kArmedKey, nullptr);
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  if (!session) return;
  // Emptying the memory cache is what the API offers that also empties the
  // process cache. The game's page has just committed: its cache holds
  // nothing yet, and no page is in the back-forward cache.
  webkit_website_data_manager_clear(webkit_network_session_get_website_data_manager(session),
                                    WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
}

void onProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  arm(view);
}

}  // namespace

void releaseSpentProcessAfterNextLoad(WebKitWebView* webView) {
  arm(webView);
}

void installSpentProcessRelease(WebKitWebView* webView) {
  arm(webView);
  g_signal_connect(webView, "load-changed", G_CALLBACK(&onLoadChanged), nullptr);
  g_signal_connect(webView, "web-process-terminated", G_CALLBACK(&onProcessTerminated), nullptr);
}

}  // namespace cabinet::webview
