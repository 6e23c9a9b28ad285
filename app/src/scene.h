#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "cabinet/bridge/scene_event_forwarder.h"

namespace cabinet::app {

using bridge::SceneConnectionOptions;
using bridge::UrlContext;
using bridge::UserActivity;

// A window's root view controller, as windows and scene delegates see it.
class ViewController {
 public:
  virtual ~ViewController() = default;
  // Tells the controller which window shows it (null for windows without one).
  virtual void didMoveToWindow(GtkWindow* window) = 0;
  // Loads the view on first use and answers the widget to show (null if none).
  virtual GtkWidget* loadViewIfNeeded() = 0;
};

// A window as the scene delegate uses it.
class Window {
 public:
  virtual ~Window() = default;
  virtual void setRootViewController(std::shared_ptr<ViewController> controller) = 0;
  virtual ViewController* rootViewController() const = 0;
  virtual void makeKeyAndVisible() = 0;
};

// One request to show the game. Only window scenes get a window.
class Scene {
 public:
  virtual ~Scene() = default;
  virtual bool isWindowScene() const = 0;
  // A new window for this scene; null when none can be made.
  virtual std::shared_ptr<Window> makeWindow() = 0;
};

struct SceneSession {
  std::string persistentIdentifier;
  std::string role;
};

// What the shell hands over to the web bridge: each event once, unchanged.
class SceneEvents {
 public:
  virtual ~SceneEvents() = default;
  virtual void sceneWillConnect(Scene& scene, const SceneSession& session,
                                const SceneConnectionOptions& options) = 0;
  virtual void openUrlContexts(Scene& scene, const std::vector<UrlContext>& contexts) = 0;
  virtual void continueUserActivity(Scene& scene, const UserActivity& activity) = 0;
};

}  // namespace cabinet::app
