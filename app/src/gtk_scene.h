#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "scene.h"

namespace cabinet::app {

struct WindowOptions {
  std::string title;
  bool fullscreen = true;
  int width = 1024;  // when not full screen
  int height = 720;
  bool resizable = true;
};

// A GtkApplicationWindow holding its root view controller's view; F11 toggles
// full screen.
class GtkSceneWindow final : public Window {
 public:
  GtkSceneWindow(GtkApplication* application, const WindowOptions& options);
  ~GtkSceneWindow() override;

  void setRootViewController(std::shared_ptr<ViewController> controller) override;
  ViewController* rootViewController() const override { return root_.get(); }
  void makeKeyAndVisible() override;

  GtkWindow* gtkWindow() const noexcept { return window_.get(); }

 private:
  static gboolean toggleFullscreen(GtkWidget* window, GVariant*, gpointer self);
  static gboolean pageEntersFullscreen(WebKitWebView*, gpointer self);
  static void fullscreenChanged(GObject*, GParamSpec*, gpointer self);
  static void surfaceLaidOut(GdkSurface*, int width, int height, gpointer self);
  // Window managers keep a window of one fixed size out of full screen: it
  // becomes resizable while it fills the screen.
  void enterFullscreen();

  glib::ObjectPtr<GtkWindow> window_;
  std::shared_ptr<ViewController> root_;
  GtkEventController* shortcuts_ = nullptr;  // owned by the window
  bool fullscreen_;
  bool resizable_;
  int width_;
  int height_;
  // Opened full screen at the monitor's size: leaving full screen gives the
  // window the manifest's size, once, instead of the monitor's.
  bool sizedToMonitor_ = false;
  int monitorWidth_ = 0;  // the size it opened with
  int monitorHeight_ = 0;
  guint askAgainSource_ = 0;
  static constexpr guint kAskAgainDelayMs = 200;
  static constexpr gint64 kRestoreWindow = G_USEC_PER_SEC;      // once at the manifest's size
  static constexpr gint64 kRestoreLimit = 10 * G_USEC_PER_SEC;  // in all
  gint64 restoreUntil_ = 0;                                     // monotonic time
};

// A request to show the game, with its GtkApplicationWindow.
class GtkScene final : public Scene {
 public:
  GtkScene(GtkApplication* application, WindowOptions options);

  std::shared_ptr<Window> makeWindow() override;

  // The window made for this scene; null before.
  GtkWindow* gtkWindow() const;

 private:
  GtkApplication* application_;
  WindowOptions options_;
  std::weak_ptr<GtkSceneWindow> window_;
};

}  // namespace cabinet::app
