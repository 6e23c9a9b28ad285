/*
 * Turns the URLs that reach a window through its scene callbacks into openUrls calls on that
 * window's HostController. Each callback reduces its input to a list of strings, which openIn
 * hands over in one call.
 */
#include "cabinet/bridge/scene_event_forwarder.h"

#include "cabinet/bridge/host_controller.h"

namespace cabinet::bridge {
namespace {

// With an empty list, a null window or no controller for the window, nothing is opened and the
// URLs are not kept for later.
void openIn(GtkWindow* scene, const std::vector<std::string>& urls) {
  if (urls.empty() || !scene) return;
  if (HostController* host = HostController::fromWindow(scene)) host->openUrls(urls);
}

}  // namespace

SceneEventForwarder& SceneEventForwarder::shared() {
  static SceneEventForwarder forwarder;
  return forwarder;
}

void SceneEventForwarder::sceneWillConnect(GtkWindow* scene, const std::string&,
                                           const SceneConnectionOptions& options) {
  std::vector<std::string> urls;
  // URL contexts come before activities: two contexts and one activity with a web page give one
  // call with three URLs, in that order.
  for (const UrlContext& context : options.urlContexts) urls.push_back(context.url);
  for (const UserActivity& activity : options.userActivities)
    if (activity.webpageUrl) urls.push_back(*activity.webpageUrl);
  openIn(scene, urls);
}

void SceneEventForwarder::openUrlContexts(GtkWindow* scene,
                                          const std::vector<UrlContext>& contexts) {
  std::vector<std::string> urls;
  for (const UrlContext& context : contexts) urls.push_back(context.url);
  openIn(scene, urls);
}

void SceneEventForwarder::continueUserActivity(GtkWindow* scene, const UserActivity& activity) {
  if (activity.webpageUrl) openIn(scene, {*activity.webpageUrl});
}

}  // namespace cabinet::bridge
