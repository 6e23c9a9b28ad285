#pragma once

#include <string_view>
#include <vector>

#include "cabinet/bridge/host_controller.h"
#include "web_content_controller.h"

namespace cabinet::app {

// The one view controller of every window: the bridge host controller showing
// the game, with the refresh-rate switches applied to its configuration and
// the game's audio following the application's lifecycle.
class MainViewController : public bridge::HostController, public WebContentController {
 public:
  // What a controller made with default arguments runs with; set once by the
  // shell before the first scene connects.
  struct Defaults {
    bridge::InstanceConfiguration configuration;
    std::vector<bridge::ServiceFactory> services;
    bool pauseAudioInBackground = true;
    // The application's notifications the game's audio follows; none when null.
    NotificationCenter* notifications = nullptr;
  };
  static void setDefaults(Defaults defaults);
  static const Defaults& defaults();

  explicit MainViewController(
      bridge::InstanceConfiguration configuration = defaults().configuration,
      std::vector<bridge::ServiceFactory> services = defaults().services);
  ~MainViewController() override;

  void viewDidLoad() override;
  bool hasWebView() const override;

  void didMoveToWindow(GtkWindow* window) override;
  GtkWidget* loadViewIfNeeded() override;
  void openUrls(const std::vector<std::string>& urls) override;

 protected:
  bridge::WebViewConfiguration webViewConfiguration(
      const bridge::InstanceConfiguration& configuration) override;
  void evaluateInWebView(std::string_view statement) override;
  void setPageMediaSuspended(bool suspended) override;

 private:
  static void onWebViewClose(WebKitWebView* webView, gpointer self);

  bool viewLoaded_ = false;
};

}  // namespace cabinet::app
