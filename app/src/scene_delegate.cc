#include "scene_delegate.h"

#include "web_content_controller.h"

namespace cabinet::app {

SceneDelegate::SceneDelegate(SceneEvents& events, RootFactory makeRoot)
    : events_(events), makeRoot_(std::move(makeRoot)) {}

void SceneDelegate::sceneWillConnect(Scene& scene, const SceneSession& session,
                                     const SceneConnectionOptions& options) {
  if (!scene.isWindowScene()) return;
  window = scene.makeWindow();
  if (window) window->setRootViewController(makeRoot_());
  if (window) window->makeKeyAndVisible();
  events_.sceneWillConnect(scene, session, options);
}

void SceneDelegate::openUrlContexts(Scene& scene, const std::vector<UrlContext>& contexts) {
  events_.openUrlContexts(scene, contexts);
}

void SceneDelegate::continueUserActivity(Scene& scene, const UserActivity& activity) {
  events_.continueUserActivity(scene, activity);
}

void SceneDelegate::sceneWillResignActive(Scene&) {
  evaluateAudioStatement(true);
}
void SceneDelegate::sceneDidEnterBackground(Scene&) {
  evaluateAudioStatement(true);
}
void SceneDelegate::sceneDidBecomeActive(Scene&) {
  evaluateAudioStatement(false);
}
void SceneDelegate::sceneWillEnterForeground(Scene&) {
  evaluateAudioStatement(false);
}

void SceneDelegate::sceneTransition(Scene& scene, LifecycleEvent event) {
  switch (event) {
    case LifecycleEvent::WillResignActive:
      return sceneWillResignActive(scene);
    case LifecycleEvent::DidEnterBackground:
      return sceneDidEnterBackground(scene);
    case LifecycleEvent::WillEnterForeground:
      return sceneWillEnterForeground(scene);
    case LifecycleEvent::DidBecomeActive:
      return sceneDidBecomeActive(scene);
  }
}

void SceneDelegate::evaluateAudioStatement(bool pause) {
  if (!window) return;
  ViewController* root = window->rootViewController();
  if (!root) return;
  auto* controller = dynamic_cast<WebContentController*>(root);
  if (!controller || !controller->hasWebView()) return;
  if (pause)
    controller->pauseAudio();
  else
    controller->resumeAudio();
}

}  // namespace cabinet::app
