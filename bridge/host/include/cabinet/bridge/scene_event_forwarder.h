#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace cabinet::bridge {

struct UrlContext {
  std::string url;
};

struct UserActivity {
  std::string activityType;
  std::optional<std::string> webpageUrl;
};

struct SceneConnectionOptions {
  std::vector<UrlContext> urlContexts;
  std::vector<UserActivity> userActivities;
};

// Scene events that concern the web content, handed over by the shell once the
// scene's window is set up. The scene is the window it shows; the forwarder
// finds the window's host controller. URL opens (and user activities with a web
// page URL) reach the game as "appUrlOpen" events.
class SceneEventForwarder {
 public:
  static SceneEventForwarder& shared();

  void sceneWillConnect(GtkWindow* scene, const std::string& sessionId,
                        const SceneConnectionOptions& options);
  void openUrlContexts(GtkWindow* scene, const std::vector<UrlContext>& contexts);
  void continueUserActivity(GtkWindow* scene, const UserActivity& activity);
};

}  // namespace cabinet::bridge
