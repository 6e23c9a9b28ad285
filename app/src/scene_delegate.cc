/*
 * Builds a scene's window, passes URLs to the controller in it, and turns the scene's transitions
 * into pausing or resuming audio. URLs arrive in three ways that all end in openInRoot, and the
 * four transitions all end in evaluateAudioStatement. Both look up the root controller through the
 * window at each call, so sceneWillConnect has to come first for them to have an effect.
 */
#include "scene_delegate.h"

#include "web_content_controller.h"

namespace cabinet::app {

SceneDelegate::SceneDelegate(RootFactory makeRoot) : makeRoot_(std::move(makeRoot)) {}

void SceneDelegate::sceneWillConnect(Scene& scene, const SceneConnectionOptions& options) {
  window = scene.makeWindow();
  window->setRootViewController(makeRoot_());
  window->makeKeyAndVisible();
  // Last, to the controller now in the window: it holds them until the page is ready.
  openInRoot(bridge::urlsToOpen(options));
}

void SceneDelegate::openUrlContexts(Scene&, const std::vector<UrlContext>& contexts) {
  openInRoot(bridge::urlsToOpen(contexts));
}

void SceneDelegate::continueUserActivity(Scene&, const UserActivity& activity) {
  openInRoot(bridge::urlsToOpen(activity));
}

void SceneDelegate::openInRoot(const std::vector<std::string>& urls) {
  // URLs that come before the scene has a window are dropped, not queued.
  if (urls.empty() || !window) return;
  if (ViewController* root = window->rootViewController()) root->openUrls(urls);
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

// Nothing here remembers the last request: WillResignActive followed by DidEnterBackground
// evaluates the pause statement twice.
void SceneDelegate::evaluateAudioStatement(bool pause) {
  if (!window) return;
  ViewController* root = window->rootViewController();
  if (!root) return;
  // ViewController itself has no audio methods, so a root that is not a WebContentController gives
  // null here and is passed over.
  auto* controller = dynamic_cast<WebContentController*>(root);
  if (!controller || !controller->hasWebView()) return;
  if (pause)
    controller->pauseAudio();
  else
    controller->resumeAudio();
}

}  // namespace cabinet::app
