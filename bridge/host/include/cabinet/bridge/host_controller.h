#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/base/object_ptr.h"
#include "cabinet/bridge/service.h"
#include "cabinet/bridge/service_host.h"

namespace cabinet::bridge {

class HostController;
class WebContext;

// The runtime's internal listener of the shell's media events: no service
// has this name, so page scripts can neither listen to nor fake it.
inline constexpr std::string_view kPageMediaEventService = "#media";

// Everything a web view is constructed with.
struct WebViewConfiguration {
  glib::ObjectPtr<WebKitWebContext> webContext;
  glib::ObjectPtr<WebKitNetworkSession> networkSession;
  glib::ObjectPtr<WebKitUserContentManager> userContentManager;
  glib::ObjectPtr<WebKitSettings> settings;
};

// Makes one native service for a host; the host registers it and runs its load step.
using ServiceFactory = std::function<std::shared_ptr<Service>(HostController& host)>;

// The bridge host controller: creates the web view (asking its subclass for the
// configuration first), loads the web content, creates and registers the
// services, and carries calls and answers between page and services.
// Main thread only, except where a member says otherwise.
class HostController {
 public:
  // `webContext` is the game's; it outlives the controller.
  HostController(WebContext& webContext, InstanceConfiguration configuration,
                 std::vector<ServiceFactory> services);
  virtual ~HostController();
  HostController(const HostController&) = delete;
  HostController& operator=(const HostController&) = delete;

  // Creates the web view, registers the services and loads index.html of the
  // web root. Subclasses call the base first.
  virtual void viewDidLoad();

  // The web view; null until viewDidLoad has created it.
  WebKitWebView* webView() const noexcept;
  // The widget to place in the window (the web view).
  GtkWidget* view() const noexcept;

  // The window showing this controller's view. Set by the scene delegate.
  void setWindow(GtkWindow* window);
  GtkWindow* window() const noexcept;
  // The controller whose view a window shows, or null.
  static HostController* fromWindow(GtkWindow* window);

  const InstanceConfiguration& instanceConfiguration() const noexcept;
  const std::vector<std::shared_ptr<Service>>& services() const noexcept;

  // Silences (true) or restores (false) the page's sound through its runtime:
  // every running AudioContext and playing media element is paused, and later
  // exactly those are resumed. Page scripts cannot send this themselves. Any
  // thread once the view has loaded.
  void setPageMediaSuspended(bool suspended);

  // The page's web process ended too often and the game was not loaded again:
  // the shell ends with a failure once its window closes.
  bool pageGaveUp() const noexcept;

  // URL opens for the game: delivered as "appUrlOpen" events, held until the
  // page's runtime is ready.
  void openUrls(const std::vector<std::string>& urls);

  // Called when a page of the game served without isolation reaches for
  // shared memory (its runtime watches only then).
  void setSharedMemoryReached(std::function<void()> reached);
  // Loads the page again from the game's server, in a new web process when
  // its answer now asks for isolation; the process it leaves is ended.
  void loadPageAgain();

 protected:
  // The configuration the web view is created with. The base answers a fully
  // prepared one; subclasses adjust the base's answer.
  virtual WebViewConfiguration webViewConfiguration(const InstanceConfiguration& configuration);

 private:
  void receiveMessage(JSCValue* value, WebKitScriptMessageReply* reply);
  bool receiveUserMessage(WebKitUserMessage* message);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cabinet::bridge
