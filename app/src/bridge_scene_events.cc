/*
 * Passes scene events on to the bridge's shared forwarder, replacing each scene with its GTK
 * window. It keeps no state of its own.
 */
#include "bridge_scene_events.h"

#include "gtk_scene.h"

namespace cabinet::app {
namespace {

// The bridge knows a scene by the window it shows.
GtkWindow* windowOf(Scene& scene) {
  // A scene of another kind has no GTK window; its events are still forwarded, with a null window.
  auto* gtkScene = dynamic_cast<GtkScene*>(&scene);
  return gtkScene ? gtkScene->gtkWindow() : nullptr;
}

}  // namespace

void BridgeSceneEvents::sceneWillConnect(Scene& scene, const SceneSession& session,
                                         const SceneConnectionOptions& options) {
  // Of the session, only the persistent identifier is passed on.
  bridge::SceneEventForwarder::shared().sceneWillConnect(windowOf(scene),
                                                         session.persistentIdentifier, options);
}

void BridgeSceneEvents::openUrlContexts(Scene& scene, const std::vector<UrlContext>& contexts) {
  bridge::SceneEventForwarder::shared().openUrlContexts(windowOf(scene), contexts);
}

void BridgeSceneEvents::continueUserActivity(Scene& scene, const UserActivity& activity) {
  bridge::SceneEventForwarder::shared().continueUserActivity(windowOf(scene), activity);
}

}  // namespace cabinet::app
