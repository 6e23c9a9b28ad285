/*
 * Tells a listener when a window becomes active or inactive, or enters or leaves the foreground.
 * Signals of the window and of its surface all lead to refresh, which reads the whole state anew
 * and reports it only if it differs from the last one. The minimized state is known to the surface
 * alone, so watchSurface follows the surface as the window is realized and unrealized.
 */
#include "window_lifecycle_watcher.h"

namespace cabinet::app {

WindowLifecycleWatcher::WindowLifecycleWatcher(GtkWindow* window, Listener listener)
    : window_(glib::ObjectPtr<GtkWindow>::ref(window)), listener_(std::move(listener)) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(&WindowLifecycleWatcher::onChanged),
                   this);
  g_signal_connect(window, "notify::visible", G_CALLBACK(&WindowLifecycleWatcher::onChanged), this);
  g_signal_connect(window, "realize", G_CALLBACK(&WindowLifecycleWatcher::onRealize), this);
  g_signal_connect(window, "unrealize", G_CALLBACK(&WindowLifecycleWatcher::onUnrealize), this);
  // A window that is already realized does not emit the signal again, so its surface is picked up
  // here.
  if (gtk_widget_get_realized(GTK_WIDGET(window)))
    watchSurface(gtk_native_get_surface(GTK_NATIVE(window)));
  // The listener may thus run before the constructor returns, if the window's state differs from
  // the initial one.
  refresh();
}

WindowLifecycleWatcher::~WindowLifecycleWatcher() {
  // The handlers hold a bare `this`, so they must not outlive the watcher; window_ keeps the
  // window alive for this call.
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (surface_) g_signal_handlers_disconnect_by_data(surface_.get(), this);
}

void WindowLifecycleWatcher::onChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<WindowLifecycleWatcher*>(self)->refresh();
}

void WindowLifecycleWatcher::onRealize(GtkWidget* widget, gpointer self) {
  static_cast<WindowLifecycleWatcher*>(self)->watchSurface(
      gtk_native_get_surface(GTK_NATIVE(widget)));
}

void WindowLifecycleWatcher::onUnrealize(GtkWidget*, gpointer self) {
  static_cast<WindowLifecycleWatcher*>(self)->watchSurface(nullptr);
}

void WindowLifecycleWatcher::watchSurface(GdkSurface* surface) {
  // The old surface first, or its later changes would still arrive here.
  if (surface_) g_signal_handlers_disconnect_by_data(surface_.get(), this);
  surface_ = glib::ObjectPtr<GdkSurface>::ref(surface);
  if (surface_ && GDK_IS_TOPLEVEL(surface))
    g_signal_connect(surface, "notify::state", G_CALLBACK(&WindowLifecycleWatcher::onChanged),
                     this);
  refresh();
}

void WindowLifecycleWatcher::refresh() {
  ActivityState next;
  next.active = gtk_window_is_active(window_.get());
  bool minimized = false;
  if (surface_ && GDK_IS_TOPLEVEL(surface_.get()))
    minimized = gdk_toplevel_get_state(GDK_TOPLEVEL(surface_.get())) & GDK_TOPLEVEL_STATE_MINIMIZED;
  // A minimized window still counts as visible to GTK, so visibility alone would leave it in the
  // foreground.
  next.foreground = gtk_widget_get_visible(GTK_WIDGET(window_.get())) && !minimized;
  if (next == state_) return;
  const ActivityState previous = state_;
  // Stored before the call, so that a refresh set off by the listener does not report the same
  // change again.
  state_ = next;
  listener_(previous, next);
}

}  // namespace cabinet::app
