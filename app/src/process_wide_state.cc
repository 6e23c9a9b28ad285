#include "process_wide_state.h"

#include <gtk/gtk.h>

#include "output_relay.h"
#include "sound_identity.h"

namespace cabinet::app {

ProcessWideState::ProcessWideState(const ShellConfiguration& game)
    : appId_(game.appId), icon_(game.icon) {
  g_set_prgname(game.appId.c_str());
  g_set_application_name(game.title.c_str());
  const char* sound = g_getenv("PULSE_PROP_OVERRIDE");
  g_setenv("PULSE_PROP_OVERRIDE",
           soundStreamProperties(game.title, game.appId, sound ? sound : "").c_str(), TRUE);
}

void ProcessWideState::allowSharedMemory(bool allowed) {
  // Threads need SharedArrayBuffer, which is safe only in a cross-origin
  // isolated page. Off, the option's place is held with a value already
  // there kept: turning it on later changes one entry of the environment,
  // never its size, under the threads that read it by then.
  g_setenv("JSC_useSharedArrayBuffer", allowed ? "1" : "0", allowed);
}

ProcessWideState::~ProcessWideState() {
  stopWaitingForTheView();
}

void ProcessWideState::stopWaitingForTheView() {
  if (!iconView_) return;
  g_signal_handler_disconnect(iconView_, iconHandler_);
  g_object_remove_weak_pointer(G_OBJECT(iconView_), reinterpret_cast<gpointer*>(&iconView_));
  iconView_ = nullptr;
}

Result<> ProcessWideState::relayOutput(const std::filesystem::path& consoleLog, bool verbose) {
  Result<std::unique_ptr<OutputRelay>> relay = OutputRelay::start({consoleLog, verbose});
  if (!relay.ok()) return relay.error();
  relay_ = std::move(relay.value());
  return {};
}

std::filesystem::path ProcessWideState::consoleLog() const {
  return relay_ ? relay_->logFile() : std::filesystem::path();
}

void ProcessWideState::useGameIconOnceCommitted(WebKitWebView* view) {
  if (!view) return useGameIcon();
  if (iconView_) return;
  iconView_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&iconView_));
  iconHandler_ = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
        auto* self = static_cast<ProcessWideState*>(data);
        self->stopWaitingForTheView();
        self->useGameIcon();
      }),
      this);
}

// The installed icon named after the app id when the desktop has one (so
// the window matches its desktop entry), else the manifest's icon file from
// the game folder. GTK gives windows already open the new default too.
void ProcessWideState::useGameIcon() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  if (gtk_icon_theme_has_icon(theme, appId_.c_str())) {
    gtk_window_set_default_icon_name(appId_.c_str());
    return;
  }
  if (!icon_) return;
  // The theme finds a loose PNG or SVG in a search path by its name.
  const std::string folder = icon_->parent_path().string();
  gtk_icon_theme_add_search_path(theme, folder.c_str());
  gtk_window_set_default_icon_name(icon_->stem().c_str());
}

}  // namespace cabinet::app
