#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle.h"
#include "scene.h"

namespace cabinet::app {

// The delegate of one scene: builds its window around a new main view
// controller, hands the URLs the scene is given to the game, and pauses or
// resumes the game's audio on the scene's transitions.
class SceneDelegate {
 public:
  using RootFactory = std::function<std::shared_ptr<ViewController>()>;

  // `makeRoot` makes the window's root view controller (a main view
  // controller with its defaults in the shell).
  explicit SceneDelegate(RootFactory makeRoot);

  // Set when the scene connects; kept for the life of the delegate.
  std::shared_ptr<Window> window;

  void sceneWillConnect(Scene& scene, const SceneConnectionOptions& options);
  void openUrlContexts(Scene& scene, const std::vector<UrlContext>& contexts);
  void continueUserActivity(Scene& scene, const UserActivity& activity);

  void sceneWillResignActive(Scene& scene);
  void sceneDidEnterBackground(Scene& scene);
  void sceneDidBecomeActive(Scene& scene);
  void sceneWillEnterForeground(Scene& scene);
  // The callback for `event`.
  void sceneTransition(Scene& scene, LifecycleEvent event);

 private:
  void openInRoot(const std::vector<std::string>& urls);
  void evaluateAudioStatement(bool pause);

  RootFactory makeRoot_;
};

}  // namespace cabinet::app
