#include "cabinet/webview/page_recovery.h"

#include <iostream>

#include "cabinet/base/object_ptr.h"

namespace cabinet::webview {
namespace {

constexpr const char* kStoppedMessage =
    "The game stopped.\n\n"
    "Its page ended %d times within a minute (last: %s), so it was not started again.\n\n"
    "Please report this to the game's makers, with what the game printed in the terminal.\n"
    "Close this window to quit.";

void showStoppedMessage(GtkWindow* window, WebKitWebProcessTerminationReason reason) {
  glib::CharPtr text(
      g_strdup_printf(kStoppedMessage, PageRestarts::kLimit, terminationReasonText(reason)));
  GtkWidget* label = gtk_label_new(text.get());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_margin_start(label, 48);
  gtk_widget_set_margin_end(label, 48);
  // The web view stays alive with its controller; only the window lets it go.
  gtk_window_set_child(window, label);
}

}  // namespace

const char* terminationReasonText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "the web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "the web process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the web process was ended by the shell";
  }
  return "the web process ended for an unknown reason";
}

void PageRecovery::pageEnded(WebKitWebView* view, GtkWindow* window,
                             WebKitWebProcessTerminationReason reason,
                             const std::string& startUrl) {
  if (gaveUp_) return;
  if (restarts_.pageEnded(PageRestarts::Clock::now()) == PageRestarts::Next::LoadAgain) {
    std::cerr << "cabinet: the game's page ended (" << terminationReasonText(reason)
              << "); loading the game again\n";
    // Once the engine has done with the ended process: a load started from
    // within its signal is taken by that process, and ends with it.
    struct Load {
      glib::ObjectPtr<WebKitWebView> view;
      std::string url;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* load = static_cast<Load*>(data);
          webkit_web_view_load_uri(load->view.get(), load->url.c_str());
          return G_SOURCE_REMOVE;
        },
        new Load{glib::ObjectPtr<WebKitWebView>::ref(view), startUrl},
        [](gpointer data) { delete static_cast<Load*>(data); });
    return;
  }
  gaveUp_ = true;
  std::cerr << "cabinet: the game's page ended (" << terminationReasonText(reason) << "), "
            << PageRestarts::kLimit << " times within a minute; not loading it again\n";
  if (window) showStoppedMessage(window, reason);
}

}  // namespace cabinet::webview
