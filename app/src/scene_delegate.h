#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "lifecycle.h"
#include "scene.h"

namespace cabinet::app {

// The delegate of one scene: builds its window around a new main view
// controller, hands scene events to the web bridge, and pauses or resumes the
// game's audio on the scene's transitions.
class SceneDelegate {
 public:
  using RootFactory = std::function<std::shared_ptr<ViewController>()>;

  // `makeRoot` makes the window's root view controller (a main view
  // controller with its defaults in the shell).
  SceneDelegate(SceneEvents& events, RootFactory makeRoot);

  // Set when the scene connects; kept for the life of the delegate.
  std::shared_ptr<Window> window;

  void sceneWillConnect(Scene& scene, const SceneSession& session,
                        const SceneConnectionOptions& options);
  void openUrlContexts(Scene& scene, const std::vector<UrlContext>& contexts);
  void continueUserActivity(Scene& scene, const UserActivity& activity);

  void sceneWillResignActive(Scene& scene);
  void sceneDidEnterBackground(Scene& scene);
  void sceneDidBecomeActive(Scene& scene);
  void sceneWillEnterForeground(Scene& scene);
  // The callback for `event`.
  void sceneTransition(Scene& scene, LifecycleEvent event);

 private:
  void evaluateAudioStatement(bool pause);

  SceneEvents& events_;
  RootFactory makeRoot_;
};

}  // namespace cabinet::app
