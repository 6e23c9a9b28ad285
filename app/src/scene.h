#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "cabinet/bridge/scene_events.h"

namespace cabinet::app {

using bridge::SceneConnectionOptions;
using bridge::UrlContext;
using bridge::UserActivity;

// A window's root view controller, as windows and scene delegates see it.
// ViewController, Window and Scene are interfaces for
// tests/app/scene_delegate_test.cc, which runs the scene delegate without a
// display; GtkScene is the shell's one implementation.
class ViewController {
 public:
  virtual ~ViewController() = default;
  // Tells the controller which window shows it.
  virtual void didMoveToWindow(GtkWindow* window) = 0;
  // Loads the view on first use and answers the widget to show (null if none).
  virtual GtkWidget* loadViewIfNeeded() = 0;
  // Hands URL opens to the game shown.
  virtual void openUrls(const std::vector<std::string>& urls) = 0;
};

// A window as the scene delegate uses it.
class Window {
 public:
  virtual ~Window() = default;
  virtual void setRootViewController(std::shared_ptr<ViewController> controller) = 0;
  virtual ViewController* rootViewController() const = 0;
  virtual void makeKeyAndVisible() = 0;
};

// One request to show the game (`activate`, `open`, a second launch): each
// gets its own window.
class Scene {
 public:
  virtual ~Scene() = default;
  virtual std::shared_ptr<Window> makeWindow() = 0;
};

struct SceneSession {
  std::string role;
};

}  // namespace cabinet::app
