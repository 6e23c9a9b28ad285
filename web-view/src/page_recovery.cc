#include "cabinet/webview/page_recovery.h"

#include <iostream>

namespace cabinet::webview {

const char* terminationReasonText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "the web process crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "the web process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the web process was ended by the shell";
  }
  return "the web process ended for an unknown reason";
}

PageRecovery::PageRecovery() = default;

PageRecovery::~PageRecovery() {
  if (pendingSource_) g_source_remove(pendingSource_);
}

void PageRecovery::pageEnded(WebKitWebView* view, GtkWindow* window,
                             WebKitWebProcessTerminationReason reason,
                             const std::string& startUrl) {
  if (gaveUp_) return;
  view_ = glib::ObjectPtr<WebKitWebView>::ref(view);
  window_ = window;
  startUrl_ = startUrl;
  if (restarts_.pageEnded(PageRestarts::Clock::now()) == PageRestarts::Next::LoadAgain) {
    std::cerr << "cabinet: the game's page ended (" << terminationReasonText(reason)
              << "); loading the game again\n";
    // Once the engine has done with the ended process: a load started from
    // within its signal is taken by that process, and ends with it.
    if (pendingSource_) g_source_remove(pendingSource_);
    pendingSource_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<PageRecovery*>(data);
          self->pendingSource_ = 0;
          webkit_web_view_load_uri(self->view_.get(), self->startUrl_.c_str());
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    return;
  }
  gaveUp_ = true;
  std::cerr << "cabinet: the game's page ended (" << terminationReasonText(reason) << ") "
            << PageRestarts::kLimit << " times without running long enough in between; "
            << "not loading it again\n";
  if (!window) return;
  screen_ = std::make_unique<StoppedGameScreen>(
      window, stoppedGameText(help_, reason), [this] { startAgain(); }, [this] { quit(); });
  // The web view stays alive with its controller, to be put back.
  gtk_window_set_child(window, screen_->widget());
  screen_->focus();
}

void PageRecovery::startAgain() {
  if (!gaveUp_ || pendingSource_) return;
  // Not from within the button's own signal: the screen goes with it.
  pendingSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<PageRecovery*>(data);
        self->pendingSource_ = 0;
        std::cerr << "cabinet: starting the game again\n";
        // The player asked: a clean slate.
        self->restarts_ = PageRestarts();
        self->gaveUp_ = false;
        gtk_window_set_child(self->window_, GTK_WIDGET(self->view_.get()));
        self->screen_.reset();
        gtk_widget_grab_focus(GTK_WIDGET(self->view_.get()));
        webkit_web_view_load_uri(self->view_.get(), self->startUrl_.c_str());
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void PageRecovery::quit() {
  if (!window_) return;
  // The window takes this object down with it: not from within the button's signal.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (gtk_window_get_application(GTK_WINDOW(data))) gtk_window_destroy(GTK_WINDOW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window_), g_object_unref);
}

}  // namespace cabinet::webview
