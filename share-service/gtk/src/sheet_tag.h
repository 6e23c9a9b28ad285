#pragma once

#include <gtk/gtk.h>

namespace cabinet::share {

// Marks a widget as part of a share sheet on screen (the sheet itself, or a
// dialog one of its activities shows), so a later share can see it.
void markAsShareSheet(GtkWidget* widget);

// True when `widget` or one of its descendants (popovers included) is a
// visible, marked share sheet.
bool showsShareSheet(GtkWidget* widget);

}  // namespace cabinet::share
