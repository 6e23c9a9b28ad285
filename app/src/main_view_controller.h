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
  // `webContext` and `notifications` are the game's and outlive the
  // controller; no notifications when null.
  MainViewController(bridge::WebContext& webContext, bridge::InstanceConfiguration configuration,
                     std::vector<bridge::ServiceFactory> services, bool pauseAudioInBackground,
                     NotificationCenter* notifications);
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

  NotificationCenter* const notifications_;
  bool viewLoaded_ = false;
};

}  // namespace cabinet::app
