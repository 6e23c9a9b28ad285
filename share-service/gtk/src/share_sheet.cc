/*
 * Builds the share sheet's widgets, shows them as a popover or a window, and turns whatever ends
 * the sheet into one outcome. A present method sets window_ and surface_, has buildContent() fill
 * the card and stores a reference to the sheet itself. Clicks on activities go to startActivity(),
 * closing goes to dismissed(), and a surface destroyed from outside goes to surfaceDestroyed().
 * These paths meet in finish(), where finished_ lets just the first one through to take the
 * widgets down and report.
 */
#include "share_sheet.h"

#include <utility>

#include "cabinet/base/object_ptr.h"
#include "share_activities.h"
#include "share_sheet_observer.h"
#include "sheet_tag.h"

namespace cabinet::share {
namespace {

GtkWidget* previewLabel(const ShareItem& item) {
  std::string shown = item.value;
  if (item.kind == ShareItem::Kind::Url) {
    if (auto path = localPathOfUrl(item.value)) {
      glib::CharPtr name(g_path_get_basename(path->c_str()));
      shown = name.get();
    }
  }
  GtkWidget* label = gtk_label_new(shown.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 32);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, webview::ScreenStyle::kHelpClass);
  return label;
}

}  // namespace

// The constructor is private so that a shared_ptr owns the sheet, which shared_from_this() in the
// present methods needs.
std::shared_ptr<ShareSheet> ShareSheet::create(ShareRequest request, OutcomeHandler onOutcome) {
  return std::shared_ptr<ShareSheet>(new ShareSheet(std::move(request), std::move(onOutcome)));
}

ShareSheet::ShareSheet(ShareRequest request, OutcomeHandler onOutcome)
    : request_(std::move(request)), onOutcome_(std::move(onOutcome)) {}

// A presented sheet holds itself until finish() runs, so this answers for one that was dropped
// without being shown.
ShareSheet::~ShareSheet() {
  // Never leave the call without an answer.
  if (!finished_ && onOutcome_) onOutcome_(ShareOutcome::canceled());
}

// Needs window_ set first, because the style is made for that window's display. The button
// pointers it stores belong to the widget tree and are good only while surface_ is.
GtkWidget* ShareSheet::buildContent() {
  style_ = std::make_unique<webview::ScreenStyle>(gtk_widget_get_display(GTK_WIDGET(window_)));
  // A dark card of large buttons, one above the other, Cancel last: the
  // arrows and a pad's D-pad walk down the list.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_add_css_class(box, webview::ScreenStyle::kScreenClass);
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  for (auto side : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                    &gtk_widget_set_margin_start, &gtk_widget_set_margin_end})
    side(inner, 32);
  gtk_box_append(GTK_BOX(box), inner);

  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(heading), "Share");
  gtk_widget_add_css_class(heading, webview::ScreenStyle::kHeadingClass);
  gtk_box_append(GTK_BOX(inner), heading);

  GtkWidget* items = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  for (const ShareItem& item : request_.items) gtk_box_append(GTK_BOX(items), previewLabel(item));
  gtk_widget_set_margin_bottom(items, 12);
  gtk_box_append(GTK_BOX(inner), items);

  std::vector<GtkWidget*> targets;
  for (const Activity& activity : availableActivities(request_)) {
    GtkWidget* button = gtk_button_new_with_label(activity.label.c_str());
    // The button owns a copy of the id, since the activity list ends with this loop.
    g_object_set_data_full(G_OBJECT(button), "activity", g_strdup(activity.id.c_str()), g_free);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                       auto* sheet = static_cast<ShareSheet*>(data);
                       sheet->startActivity(static_cast<const char*>(
                           g_object_get_data(G_OBJECT(button), "activity")));
                     }),
                     this);
    activityButtons_.emplace_back(activity.id, button);
    gtk_box_append(GTK_BOX(inner), button);
    targets.push_back(button);
  }

  cancelButton_ = gtk_button_new_with_mnemonic("_Cancel");
  gtk_widget_set_margin_top(cancelButton_, 12);
  g_signal_connect(cancelButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<ShareSheet*>(data)->dismissed();
                   }),
                   this);
  gtk_box_append(GTK_BOX(inner), cancelButton_);
  targets.push_back(cancelButton_);

  // The order of the targets is the order on screen. The callback captures a bare this, so
  // navigation_ must not outlive the sheet.
  navigation_ =
      std::make_unique<webview::PadNavigation>(box, std::move(targets), [this] { dismissed(); });
  return box;
}

void ShareSheet::presentAsPopover(GtkWidget* view, GtkWindow* window) {
  form_ = Form::Popover;
  window_ = window;
  GtkWidget* popover = gtk_popover_new();
  surface_ = popover;
  markAsShareSheet(popover);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_autohide(GTK_POPOVER(popover), TRUE);  // a click outside dismisses
  GtkWidget* content = buildContent();
  gtk_popover_set_child(GTK_POPOVER(popover), content);
  // A parent set by hand must be undone by hand; takeDown() arranges the matching unparent.
  gtk_widget_set_parent(popover, view);
  gtk_widget_add_css_class(popover, webview::ScreenStyle::kCardClass);

  GdkRectangle middle{gtk_widget_get_width(view) / 2, gtk_widget_get_height(view) / 2, 0, 0};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &middle);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  // Without an arrow the popover hangs below the point; lift it by half its
  // height so it stands over the middle. (The popover itself measures nothing
  // before it is shown; its content does.)
  int minimum = 0, natural = 0;
  gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  // In a view 720 high with content 400 high, the point lies at 360 and the offset is -200, so the
  // card spans roughly 160 to 560 instead of starting at 360.
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, -natural / 2);

  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover*, gpointer data) {
                     static_cast<ShareSheet*>(data)->dismissed();
                   }),
                   this);
  g_signal_connect(popover, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ShareSheet*>(data)->surfaceDestroyed();
                   }),
                   this);
  // Makes a reference cycle that finish() breaks. It is set before the popover shows, so the
  // caller may drop its own pointer.
  self_ = shared_from_this();
  gtk_popover_popup(GTK_POPOVER(popover));
  navigation_->focusFirst();
}

void ShareSheet::presentAsSheet(GtkWindow* window) {
  form_ = Form::Sheet;
  window_ = window;
  GtkWidget* sheet = gtk_window_new();
  surface_ = sheet;
  markAsShareSheet(sheet);
  gtk_window_set_title(GTK_WINDOW(sheet), "Share");
  gtk_window_set_transient_for(GTK_WINDOW(sheet), window);
  gtk_window_set_modal(GTK_WINDOW(sheet), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(sheet), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(sheet), FALSE);
  // A card of its own size over the window: the game stays in sight around it.
  gtk_widget_add_css_class(sheet, webview::ScreenStyle::kCardClass);
  GtkWidget* content = buildContent();
  gtk_window_set_child(GTK_WINDOW(sheet), content);

  g_signal_connect(sheet, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     static_cast<ShareSheet*>(data)->dismissed();
                     // TRUE keeps GTK's default handler from destroying the window. While an
                     // activity runs, dismissed() ignores the request and the hidden window stays.
                     return TRUE;
                   }),
                   this);
  g_signal_connect(sheet, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ShareSheet*>(data)->surfaceDestroyed();
                   }),
                   this);
  self_ = shared_from_this();
  gtk_window_present(GTK_WINDOW(sheet));
  navigation_->focusFirst();
}

bool ShareSheet::clickActivity(std::string_view id) {
  for (auto& [activity, button] : activityButtons_) {
    // The button pointers may dangle once surface_ is null. True means the button was found, not
    // that its activity has begun.
    if (activity == id && surface_) {
      gtk_widget_activate(button);
      return true;
    }
  }
  return false;
}

void ShareSheet::clickCancel() {
  if (cancelButton_ && surface_) gtk_widget_activate(cancelButton_);
}

void ShareSheet::startActivity(const std::string& id) {
  if (finished_ || activityRunning_) return;
  // Set before the popdown below, which emits "closed": dismissed() would otherwise report a
  // cancel while the activity is starting.
  activityRunning_ = true;
  // The sheet leaves the screen while the activity runs; a dialog the activity
  // shows is marked as part of the sheet instead.
  if (form_ == Form::Popover) {
    gtk_popover_popdown(GTK_POPOVER(surface_));
  } else {
    gtk_widget_set_visible(surface_, FALSE);
  }
  // The sheet can end with its window while the activity still runs; the weak pointer then lets
  // the late outcome drop. Dialogs get window_ as their parent because the surface is hidden.
  std::weak_ptr<ShareSheet> weak = weak_from_this();
  runActivity(id, request_, window_, [weak](const ShareOutcome& outcome) {
    if (auto sheet = weak.lock()) sheet->finish(outcome);
  });
}

void ShareSheet::dismissed() {
  if (activityRunning_) return;
  finish(ShareOutcome::canceled());
}

// Goes straight to finish(), past the activityRunning_ check in dismissed(), as there is no
// surface left to return to. With surface_ null, takeDown() returns at once and leaves the dying
// widgets alone.
void ShareSheet::surfaceDestroyed() {
  surface_ = nullptr;
  if (!finished_) finish(ShareOutcome::canceled());
}

void ShareSheet::finish(const ShareOutcome& outcome) {
  if (finished_) return;
  finished_ = true;
  // self_ may be the last reference, so this one keeps the object valid until the method returns.
  // Callers must touch no member afterwards.
  auto keepAlive = std::move(self_);
  takeDown();
  OutcomeHandler report = std::move(onOutcome_);
  if (!report) return;
  if (ShareSheetObserver* observer = shareSheetObserver()) {
    observer->sheetFinished(*this, outcome, std::move(report));
  } else {
    report(outcome);
  }
}

void ShareSheet::takeDown() {
  GtkWidget* surface = std::exchange(surface_, nullptr);
  if (!surface) return;
  // The popdown and the window's destruction below emit signals that would come back into the
  // sheet, and a popover can outlive the sheet until the idle callback runs.
  g_signal_handlers_disconnect_by_data(surface, this);
  for (auto& [activity, button] : activityButtons_)
    g_signal_handlers_disconnect_by_data(button, this);
  if (cancelButton_) g_signal_handlers_disconnect_by_data(cancelButton_, this);
  navigation_.reset();
  if (form_ == Form::Popover) {
    gtk_popover_popdown(GTK_POPOVER(surface));
    // A view that goes first (its window closed at once) lets it go itself:
    // finalized with a child it would warn and reach a freed one.
    if (GtkWidget* view = gtk_widget_get_parent(surface))
      g_signal_connect_object(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer popover) {
                                // This handler and the idle callback both unparent; whichever
                                // comes second finds no parent and does nothing. The idle source
                                // holds its own reference, so the popover is still valid there.
                                if (gtk_widget_get_parent(GTK_WIDGET(popover)))
                                  gtk_widget_unparent(GTK_WIDGET(popover));
                              }),
                              surface, G_CONNECT_DEFAULT);
    // Unparent outside the signal that brought us here.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* popover = static_cast<GtkWidget*>(data);
          if (gtk_widget_get_parent(popover)) gtk_widget_unparent(popover);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(surface), g_object_unref);
  } else {
    gtk_window_destroy(GTK_WINDOW(surface));
  }
}

}  // namespace cabinet::share
