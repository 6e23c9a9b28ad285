#include "gtk_scene.h"

#include <algorithm>

namespace cabinet::app {

GtkSceneWindow::GtkSceneWindow(GtkApplication* application, const WindowOptions& options)
    : window_(glib::ObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_application_window_new(application)))),
      fullscreen_(options.fullscreen),
      resizable_(options.resizable),
      width_(options.width),
      height_(options.height) {
  gtk_window_set_title(window_.get(), options.title.c_str());
  gtk_window_set_default_size(window_.get(), options.width, options.height);
  gtk_window_set_resizable(window_.get(), options.resizable);
  // Caught before the web view sees the key, so a page cannot keep the player
  // out of (or in) full screen.
  shortcuts_ = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(shortcuts_, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(shortcuts_),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F11, GdkModifierType(0)),
                       gtk_callback_action_new(&GtkSceneWindow::toggleFullscreen, this, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window_.get()), shortcuts_);
  g_signal_connect(window_.get(), "notify::fullscreened",
                   G_CALLBACK(&GtkSceneWindow::fullscreenChanged), this);
}

void GtkSceneWindow::enterFullscreen() {
  gtk_window_set_resizable(window_.get(), TRUE);
  gtk_window_fullscreen(window_.get());
}

void GtkSceneWindow::fullscreenChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkSceneWindow*>(data);
  if (gtk_window_is_fullscreen(self->window_.get())) return;
  gtk_window_set_resizable(self->window_.get(), self->resizable_);
  if (self->sizedToMonitor_) {
    self->sizedToMonitor_ = false;
    gtk_window_set_default_size(self->window_.get(), self->width_, self->height_);
    // The window manager may put back the size the window had before full
    // screen after this request (openbox does, now and then): each layout of
    // another size asks again, until a moment after the manifest's size came
    // (however late a loaded machine lays it out), or for a while at most.
    self->restoreUntil_ = g_get_monotonic_time() + kRestoreLimit;
  }
}

void GtkSceneWindow::surfaceLaidOut(GdkSurface*, int width, int height, gpointer data) {
  auto* self = static_cast<GtkSceneWindow*>(data);
  const gint64 now = g_get_monotonic_time();
  if (now > self->restoreUntil_ || gtk_window_is_fullscreen(self->window_.get())) return;
  if (width == self->width_ && height == self->height_) {
    self->restoreUntil_ = std::min(self->restoreUntil_, now + kRestoreWindow);
    return;
  }
  // Only the monitor's size is the window manager putting back the size the
  // window opened with. Any other is its answer to the request (a window as
  // large as the screen loses its title bar's height): asking again would
  // lay the window out for ever and never draw it.
  if (width != self->monitorWidth_ || height != self->monitorHeight_) return;
  // Not from within the layout, which a new size request would start over,
  // and a moment later: a loaded window manager may still be leaving full
  // screen and ignore a request made at once. Asked again while the
  // monitor's size stays, until the manifest's comes or the time is up.
  if (self->askAgainSource_) return;
  self->askAgainSource_ = g_timeout_add(
      kAskAgainDelayMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkSceneWindow*>(data);
        self->askAgainSource_ = 0;
        // A different size first, so that the manifest's is a change GTK acts on.
        gtk_window_set_default_size(self->window_.get(), self->monitorWidth_, self->monitorHeight_);
        gtk_window_set_default_size(self->window_.get(), self->width_, self->height_);
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean GtkSceneWindow::pageEntersFullscreen(WebKitWebView*, gpointer data) {
  // The web view's own handler fullscreens the window next.
  gtk_window_set_resizable(static_cast<GtkSceneWindow*>(data)->window_.get(), TRUE);
  return FALSE;
}

gboolean GtkSceneWindow::toggleFullscreen(GtkWidget*, GVariant*, gpointer data) {
  auto* self = static_cast<GtkSceneWindow*>(data);
  if (gtk_window_is_fullscreen(self->window_.get()))
    gtk_window_unfullscreen(self->window_.get());
  else
    self->enterFullscreen();
  return TRUE;
}

GtkSceneWindow::~GtkSceneWindow() {
  if (askAgainSource_) g_source_remove(askAgainSource_);
  // The window may outlive this object: nothing of it may call back here.
  gtk_widget_remove_controller(GTK_WIDGET(window_.get()), shortcuts_);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get())))
    g_signal_handlers_disconnect_by_data(surface, this);
  if (GtkWidget* view = gtk_window_get_child(window_.get()))
    g_signal_handlers_disconnect_by_data(view, this);
  // The controller goes first: it may still reach its window while it ends.
  root_.reset();
}

void GtkSceneWindow::setRootViewController(std::shared_ptr<ViewController> controller) {
  root_ = std::move(controller);
  if (!root_) {
    gtk_window_set_child(window_.get(), nullptr);
    return;
  }
  root_->didMoveToWindow(window_.get());
  GtkWidget* view = root_->loadViewIfNeeded();
  if (view && WEBKIT_IS_WEB_VIEW(view))
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(&GtkSceneWindow::pageEntersFullscreen),
                     this);
  gtk_window_set_child(window_.get(), view);
}

void GtkSceneWindow::makeKeyAndVisible() {
  if (fullscreen_) {
    // Full screen needs a window manager's help; sized to the monitor, the
    // window fills the screen without one too.
    GListModel* monitors =
        gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(window_.get())));
    if (auto monitor = glib::ObjectPtr<GdkMonitor>::adopt(
            static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)))) {
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor.get(), &area);
      gtk_window_set_default_size(window_.get(), area.width, area.height);
      monitorWidth_ = area.width;
      monitorHeight_ = area.height;
      sizedToMonitor_ = true;
    }
    enterFullscreen();
  }
  gtk_window_present(window_.get());
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get())))
    g_signal_connect(surface, "layout", G_CALLBACK(&GtkSceneWindow::surfaceLaidOut), this);
}

GtkScene::GtkScene(GtkApplication* application, WindowOptions options)
    : application_(application), options_(std::move(options)) {}

std::shared_ptr<Window> GtkScene::makeWindow() {
  auto window = std::make_shared<GtkSceneWindow>(application_, options_);
  window_ = window;
  return window;
}

GtkWindow* GtkScene::gtkWindow() const {
  auto window = window_.lock();
  return window ? window->gtkWindow() : nullptr;
}

}  // namespace cabinet::app
