/*
 * Shows a share request as a popover or a modal window and reports one outcome for it. Both forms
 * share the same content and signal handlers, and every ending, whether an activity's result, a
 * cancel or the loss of the surface, meets in finish(), which lets only the first through. While
 * shown, the sheet holds a reference to itself in self_, so it needs no other owner; finish()
 * gives that up. Widgets are kept as raw pointers, and surface_ being null means that they must no
 * longer be touched.
 */
#include "share_sheet.h"

#include <utility>

#include "cabinet/base/object_ptr.h"
#include "share_activities.h"
#include "share_sheet_observer.h"
#include "sheet_tag.h"

namespace cabinet::share {
namespace {

// A URL that names a local file shows only the file's name, so "/tmp/a.txt" appears as "a.txt";
// anything else shows its value.
GtkWidget* previewLabel(const ShareItem& item) {
  std::string shown = item.value;
  if (item.kind == ShareItem::Kind::Url) {
    if (auto path = localPathOfUrl(item.value)) {
      glib::CharPtr name(g_path_get_basename(path->c_str()));
      shown = name.get();
    }
  }
  GtkWidget* label = gtk_label_new(shown.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // Together with the width limit this cuts long text with an ellipsis, so one item cannot stretch
  // the sheet.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, "dim-label");
  return label;
}

// Without a compositor a popover's shadow and rounded corners show as black
// around it: draw it flat there.
void useSolidPopoverWithoutCompositor(GtkWidget* popover) {
  GdkDisplay* display = gtk_widget_get_display(popover);
  if (gdk_display_is_composited(display)) return;
  // Style providers belong to the display, which every window of the process
  // shares: added once per display.
  static GdkDisplay* styled = nullptr;
  if (styled != display) {
    styled = display;
    auto css = glib::ObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(
        css.get(),
        "popover.cabinet-share-solid > contents { box-shadow: none; margin: 0; border-radius: 0; }",
        -1);
    // The display keeps its own reference to the provider, so `css` may go out of scope.
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_widget_add_css_class(popover, "cabinet-share-solid");
}

}  // namespace

// A sheet has to be held by a shared_ptr: presenting calls shared_from_this() and starting an
// activity calls weak_from_this().
std::shared_ptr<ShareSheet> ShareSheet::create(ShareRequest request, OutcomeHandler onOutcome) {
  return std::shared_ptr<ShareSheet>(new ShareSheet(std::move(request), std::move(onOutcome)));
}

ShareSheet::ShareSheet(ShareRequest request, OutcomeHandler onOutcome)
    : request_(std::move(request)), onOutcome_(std::move(onOutcome)) {}

// Covers a sheet let go before it finished, for example one that was never presented.
ShareSheet::~ShareSheet() {
  // Never leave the call without an answer.
  if (!finished_ && onOutcome_) onOutcome_(ShareOutcome::canceled());
}

// Also fills activityButtons_ and cancelButton_, which clickActivity(), clickCancel() and
// takeDown() use later. The widgets belong to the returned box.
GtkWidget* ShareSheet::buildContent() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);

  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<b>Share</b>");
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  gtk_box_append(GTK_BOX(box), heading);

  GtkWidget* items = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  for (const ShareItem& item : request_.items) gtk_box_append(GTK_BOX(items), previewLabel(item));
  gtk_box_append(GTK_BOX(box), items);

  GtkWidget* activities = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(activities, GTK_ALIGN_CENTER);
  for (const Activity& activity : availableActivities(request_)) {
    GtkWidget* button = gtk_button_new_with_label(activity.label.c_str());
    gtk_widget_set_size_request(button, 80, -1);
    // The button owns its copy of the id, which is freed with it; the handler reads it back, since
    // its data pointer is already taken by the sheet.
    g_object_set_data_full(G_OBJECT(button), "activity", g_strdup(activity.id.c_str()), g_free);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                       auto* sheet = static_cast<ShareSheet*>(data);
                       sheet->startActivity(static_cast<const char*>(
                           g_object_get_data(G_OBJECT(button), "activity")));
                     }),
                     this);
    activityButtons_.emplace_back(activity.id, button);
    gtk_box_append(GTK_BOX(activities), button);
  }
  gtk_box_append(GTK_BOX(box), activities);

  cancelButton_ = gtk_button_new_with_mnemonic("_Cancel");
  g_signal_connect(cancelButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<ShareSheet*>(data)->dismissed();
                   }),
                   this);
  gtk_box_append(GTK_BOX(box), cancelButton_);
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
  // A popover attached this way is not released by its parent on its own; takeDown() has to
  // unparent it.
  gtk_widget_set_parent(popover, view);
  useSolidPopoverWithoutCompositor(popover);

  // An empty rectangle serves as a point: in a view of 800 x 600 it is (400, 300).
  GdkRectangle middle{gtk_widget_get_width(view) / 2, gtk_widget_get_height(view) / 2, 0, 0};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &middle);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  // Without an arrow the popover hangs below the point; lift it by half its
  // height so it stands over the middle. (The popover itself measures nothing
  // before it is shown; its content does.)
  int minimum = 0, natural = 0;
  gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  // With a natural height of 240 the offset is -120, so content that would span 300 to 540 spans
  // 180 to 420.
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, -natural / 2);

  // Also fires when startActivity() pops the popover down; dismissed() ignores that case.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover*, gpointer data) {
                     static_cast<ShareSheet*>(data)->dismissed();
                   }),
                   this);
  g_signal_connect(popover, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ShareSheet*>(data)->surfaceDestroyed();
                   }),
                   this);
  // Keeps the sheet alive until finish(), even if the caller drops its pointer right away.
  self_ = shared_from_this();
  gtk_popover_popup(GTK_POPOVER(popover));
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
  // If the host's window goes, this one goes too, and the "destroy" handler below turns that into
  // a canceled outcome.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(sheet), TRUE);
  // A full sheet: as large as the window it covers.
  gtk_window_set_default_size(GTK_WINDOW(sheet), gtk_widget_get_width(GTK_WIDGET(window)),
                              gtk_widget_get_height(GTK_WIDGET(window)));
  GtkWidget* content = buildContent();
  gtk_widget_set_valign(content, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(content, GTK_ALIGN_CENTER);
  gtk_window_set_child(GTK_WINDOW(sheet), content);

  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, static_cast<GdkModifierType>(0)),
                       gtk_callback_action_new(
                           [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                             static_cast<ShareSheet*>(data)->dismissed();
                             return TRUE;
                           },
                           this, nullptr)));
  gtk_widget_add_controller(sheet, keys);

  g_signal_connect(sheet, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     static_cast<ShareSheet*>(data)->dismissed();
                     // TRUE stops GTK from destroying the window itself: takeDown() does so when
                     // the sheet finishes, and while an activity runs the request is ignored.
                     return TRUE;
                   }),
                   this);
  g_signal_connect(sheet, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ShareSheet*>(data)->surfaceDestroyed();
                   }),
                   this);
  self_ = shared_from_this();
  gtk_window_present(GTK_WINDOW(sheet));
}

// Goes through the button, so it takes the same path as a user's click. True says that the button
// was found and activated, not that the activity succeeded.
bool ShareSheet::clickActivity(std::string_view id) {
  for (auto& [activity, button] : activityButtons_) {
    // Once surface_ is null the stored buttons may already be freed.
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
  // Must be set before the surface is hidden: popping down emits "closed", and dismissed() would
  // otherwise report a cancel before the activity began.
  activityRunning_ = true;
  // The sheet leaves the screen while the activity runs; a dialog the activity
  // shows is marked as part of the sheet instead.
  if (form_ == Form::Popover) {
    gtk_popover_popdown(GTK_POPOVER(surface_));
  } else {
    // Hidden, not destroyed, since "destroy" would end the sheet as canceled.
    gtk_widget_set_visible(surface_, FALSE);
  }
  // The callback may come after the sheet is gone, so it holds no strong reference; a late outcome
  // is then dropped.
  std::weak_ptr<ShareSheet> weak = weak_from_this();
  runActivity(id, request_, window_, [weak](const ShareOutcome& outcome) {
    if (auto sheet = weak.lock()) sheet->finish(outcome);
  });
}

void ShareSheet::dismissed() {
  if (activityRunning_) return;
  finish(ShareOutcome::canceled());
}

// Unlike dismissed(), this ends the sheet even while an activity runs. Clearing surface_ first
// makes takeDown() leave the dying widget alone.
void ShareSheet::surfaceDestroyed() {
  surface_ = nullptr;
  if (!finished_) finish(ShareOutcome::canceled());
}

void ShareSheet::finish(const ShareOutcome& outcome) {
  if (finished_) return;
  finished_ = true;
  // self_ may be the last reference. Held in a local, it keeps this object valid until the
  // function returns.
  auto keepAlive = std::move(self_);
  takeDown();
  OutcomeHandler report = std::move(onOutcome_);
  if (!report) return;
  if (ShareSheetObserver* observer = shareSheetObserver()) {
    // The observer receives the callback along with the outcome, in place of the direct call
    // below.
    observer->sheetFinished(*this, outcome, std::move(report));
  } else {
    report(outcome);
  }
}

void ShareSheet::takeDown() {
  // Clearing the member first makes a second call return at once.
  GtkWidget* surface = std::exchange(surface_, nullptr);
  if (!surface) return;
  // Handlers go before the surface does: popping down or destroying it would call back into the
  // sheet, which may not outlive finish().
  g_signal_handlers_disconnect_by_data(surface, this);
  for (auto& [activity, button] : activityButtons_)
    g_signal_handlers_disconnect_by_data(button, this);
  if (cancelButton_) g_signal_handlers_disconnect_by_data(cancelButton_, this);
  if (form_ == Form::Popover) {
    gtk_popover_popdown(GTK_POPOVER(surface));
    // Unparent outside the signal that brought us here.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* popover = static_cast<GtkWidget*>(data);
          // The parent may have let go of the popover before this idle callback runs. The
          // reference taken below keeps the widget valid until then.
          if (gtk_widget_get_parent(popover)) gtk_widget_unparent(popover);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(surface), g_object_unref);
  } else {
    gtk_window_destroy(GTK_WINDOW(surface));
  }
}

}  // namespace cabinet::share
