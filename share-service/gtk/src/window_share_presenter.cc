/*
 * Looks up the host's window, walks from it to the last window presented over it, and shows the
 * sheet there. Whether a share is running is read from marked widgets on that path, so no flag is
 * kept here.
 */
#include "window_share_presenter.h"

#include "cabinet/share/make_share_service.h"
#include "share_sheet.h"
#include "share_sheet_observer.h"
#include "sheet_tag.h"

namespace cabinet::share {
namespace {

// A visible window transient for `parent`: what `parent` presents.
GtkWindow* presentedBy(GtkWindow* parent) {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* found = nullptr;
  for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n && !found; ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
    if (window != parent && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_transient_for(window) == parent)
      found = window;
    // g_list_model_get_item hands over a reference, dropped here; `found` is then a borrowed
    // pointer that GTK's own reference keeps valid.
    g_object_unref(window);
  }
  return found;
}

}  // namespace

GtkWindow* WindowSharePresenter::findHostWindow(bridge::HostController*& controller) const {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* found = nullptr;
  for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n && !found; ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
    bridge::HostController* candidate = bridge::HostController::fromWindow(window);
    // Only the addresses are compared; `host_` itself is never dereferenced, and the caller uses
    // the candidate read from the live window.
    if (candidate && candidate == host_) {
      found = window;
      controller = candidate;
    }
    g_object_unref(window);
  }
  return found;
}

SharePresenter::Result WindowSharePresenter::present(
    const ShareRequest& request, std::function<void(const ShareOutcome&)> onOutcome) {
  bridge::HostController* controller = nullptr;
  GtkWindow* hostWindow = findHostWindow(controller);
  if (!hostWindow) return Result::NoWindow;

  // Follow what the window presents, one window after the other; a share sheet
  // anywhere on the way means a share is still in progress.
  GtkWindow* presenter = hostWindow;
  for (int depth = 0; presenter; ++depth) {
    if (showsShareSheet(GTK_WIDGET(presenter))) {
      if (ShareSheetObserver* observer = shareSheetObserver()) observer->shareRefused();
      return Result::SharingInProgress;
    }
    // The bound ends the walk if transient links form a loop: at depth 32 the window reached is
    // still checked, then used as presenter.
    GtkWindow* next = depth < 32 ? presentedBy(presenter) : nullptr;
    if (!next) break;
    presenter = next;
  }

  // The controller's view belongs to the host window only; a dialog over it offers its child
  // instead.
  GtkWidget* view = presenter == hostWindow && controller->view() ? controller->view()
                                                                  : gtk_window_get_child(presenter);
  if (!view) return Result::NoWindow;

  auto sheet = ShareSheet::create(request, std::move(onOutcome));
  // The width is the presenter's, not the host's, so a narrow dialog over a wide window gets the
  // full sheet.
  if (gtk_widget_get_width(GTK_WIDGET(presenter)) >= kLargeWindowWidth) {
    sheet->presentAsPopover(view, presenter);
  } else {
    sheet->presentAsSheet(presenter);
  }
  if (ShareSheetObserver* observer = shareSheetObserver()) observer->sheetPresented(sheet);
  return Result::Presented;
}

}  // namespace cabinet::share
