/*
 * Shows the game's web view in a window, adding load-on-demand, engine features and closing from
 * the page to what HostController does. The first loadViewIfNeeded runs viewDidLoad, which sets up
 * the audio observers and listens for the view's "close" signal. The destructor takes that handler
 * off again.
 */
#include "main_view_controller.h"

#include <string>

#include "cabinet/webview/webkit_engine_features.h"

namespace cabinet::app {
MainViewController::MainViewController(bridge::WebContext& webContext,
                                       bridge::InstanceConfiguration configuration,
                                       std::vector<bridge::ServiceFactory> services,
                                       bool pauseAudioInBackground,
                                       NotificationCenter* notifications)
    : HostController(webContext, std::move(configuration), std::move(services)),
      notifications_(notifications) {
  setPausesPageMedia(pauseAudioInBackground);
}

MainViewController::~MainViewController() {
  // The handler holds a bare `this`, and the reference-counted view can outlast the controller.
  if (WebKitWebView* view = webView()) g_signal_handlers_disconnect_by_data(view, this);
}

void MainViewController::viewDidLoad() {
  HostController::viewDidLoad();
  if (notifications_) setupAudioLifecycleObservers(*notifications_);
  if (WebKitWebView* view = webView())
    g_signal_connect(view, "close", G_CALLBACK(&MainViewController::onWebViewClose), this);
}

bool MainViewController::hasWebView() const {
  return webView() != nullptr;
}

void MainViewController::didMoveToWindow(GtkWindow* window) {
  setWindow(window);
}

GtkWidget* MainViewController::loadViewIfNeeded() {
  if (!viewLoaded_) {
    // Set before the call, so that a loadViewIfNeeded reached from inside viewDidLoad does not
    // load a second time.
    viewLoaded_ = true;
    viewDidLoad();
  }
  return view();
}

void MainViewController::openUrls(const std::vector<std::string>& urls) {
  HostController::openUrls(urls);
}

bridge::WebViewConfiguration MainViewController::webViewConfiguration(
    const bridge::InstanceConfiguration& configuration) {
  bridge::WebViewConfiguration webConfiguration =
      HostController::webViewConfiguration(configuration);
  webview::applyEngineFeatures(webConfiguration.settings.get());
  return webConfiguration;
}

void MainViewController::evaluateInWebView(std::string_view statement) {
  // A string_view need not end in a null, and the length of -1 below makes WebKit look for one.
  const std::string script(statement);
  webkit_web_view_evaluate_javascript(webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void MainViewController::setPageMediaSuspended(bool suspended) {
  HostController::setPageMediaSuspended(suspended);
}

// The idle callback gets its own reference to the window and nothing of the controller, so it can
// still run after the controller is gone. GLib drops that reference once the callback has answered
// G_SOURCE_REMOVE.
void MainViewController::onWebViewClose(WebKitWebView*, gpointer self) {
  GtkWindow* window = static_cast<MainViewController*>(self)->window();
  if (!window) return;
  // Destroying the window tears down this web view: leave its signal first.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // Closed twice, or already gone: nothing left to destroy.
        if (gtk_window_get_application(GTK_WINDOW(data))) gtk_window_destroy(GTK_WINDOW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window), g_object_unref);
}

}  // namespace cabinet::app
