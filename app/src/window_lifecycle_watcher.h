#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "cabinet/base/object_ptr.h"
#include "lifecycle.h"

namespace cabinet::app {

// Follows one window's activity: active while it has the focus (`is-active`),
// in the foreground while it is shown and not minimized.
class WindowLifecycleWatcher {
 public:
  using Listener = std::function<void(ActivityState from, ActivityState to)>;

  WindowLifecycleWatcher(GtkWindow* window, Listener listener);
  ~WindowLifecycleWatcher();
  WindowLifecycleWatcher(const WindowLifecycleWatcher&) = delete;
  WindowLifecycleWatcher& operator=(const WindowLifecycleWatcher&) = delete;

  ActivityState state() const noexcept { return state_; }

 private:
  static void onChanged(GObject*, GParamSpec*, gpointer self);
  static void onRealize(GtkWidget*, gpointer self);
  static void onUnrealize(GtkWidget*, gpointer self);
  void watchSurface(GdkSurface* surface);
  void refresh();

  glib::ObjectPtr<GtkWindow> window_;
  glib::ObjectPtr<GdkSurface> surface_;
  Listener listener_;
  ActivityState state_;
};

}  // namespace cabinet::app
