/*
 * Marks widgets through a data key on the GObject and finds a marked one by a depth-first walk.
 */
#include "sheet_tag.h"

namespace cabinet::share {
namespace {

constexpr const char* kTag = "cabinet-share-sheet";

}  // namespace

void markAsShareSheet(GtkWidget* widget) {
  g_object_set_data(G_OBJECT(widget), kTag, GINT_TO_POINTER(1));
}

bool showsShareSheet(GtkWidget* widget) {
  // A hidden widget ends the walk for its whole subtree: marks below it do not count.
  if (!gtk_widget_get_visible(widget)) return false;
  if (g_object_get_data(G_OBJECT(widget), kTag)) return true;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (showsShareSheet(child)) return true;
  }
  return false;
}

}  // namespace cabinet::share
