#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "application_state.h"
#include "cabinet/base/object_ptr.h"
#include "scene_delegate.h"
#include "shell_configuration.h"

namespace cabinet::app {

// What the application answers for each scene session that connects.
struct SceneConfiguration {
  std::string name;
  std::string role;
};
SceneConfiguration configurationForConnecting(const SceneSession& session);

class GtkScene;
class ScreenshotCapture;
class Shell;
class WindowLifecycleWatcher;

// The application delegate on GtkApplication: keeps the screen awake once
// launched, gives every request to show the game its scene and window, and
// hands URL opens and user activities to the scene in front.
class AppDelegate {
 public:
  // GApplication action carrying a user activity: (activity type, web page
  // URL or "").
  static constexpr const char* kUserActivityAction = "continue-user-activity";

  // The game `shell` runs; it outlives the delegate and gets the
  // application's lifecycle notifications.
  explicit AppDelegate(Shell& shell);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Runs the main loop until the last window closes; answers the exit status.
  int run(const char* programName);

 private:
  struct SceneRecord;

  static void onStartup(GApplication*, gpointer self);
  static void onShutdown(GApplication*, gpointer self);
  static void onActivate(GApplication*, gpointer self);
  static void onOpen(GApplication*, GFile** files, int count, const char* hint, gpointer self);
  static void onWindowRemoved(GtkApplication*, GtkWindow* window, gpointer self);
  static void onUserActivity(GSimpleAction*, GVariant* parameter, gpointer self);

  void applicationDidFinishLaunching();
  SceneRecord& connectScene(const SceneConnectionOptions& options);
  SceneRecord* frontScene();
  void sceneClosed(SceneRecord* record);
  void takeScreenshot(SceneRecord& record);
  void useIconOnceCommitted(SceneRecord& record);
  void screenshotFinished(Result<> saved);

  Shell& shell_;
  const ShellConfiguration& configuration_;
  glib::ObjectPtr<GtkApplication> application_;
  ApplicationState applicationState_;
  std::vector<std::unique_ptr<SceneRecord>> scenes_;
  std::vector<std::unique_ptr<SceneRecord>> closing_;
  guint inhibitCookie_ = 0;
  int sceneCount_ = 0;
  int exitStatus_ = 0;
  bool screenshotFinished_ = false;
  bool serving_ = false;  // the app's server is up: scenes may load the game
  std::unique_ptr<ScreenshotCapture> screenshot_;
  static constexpr std::chrono::seconds kScreenshotTimeout{45};
};

}  // namespace cabinet::app
