#include "window_icon.h"

#include <gtk/gtk.h>

namespace cabinet::app {

void useWindowIcon(const std::string& appId, const std::optional<std::filesystem::path>& icon) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  if (gtk_icon_theme_has_icon(theme, appId.c_str())) {
    gtk_window_set_default_icon_name(appId.c_str());
    return;
  }
  if (!icon) return;
  // The theme finds a loose PNG or SVG in a search path by its name.
  const std::string folder = icon->parent_path().string();
  gtk_icon_theme_add_search_path(theme, folder.c_str());
  gtk_window_set_default_icon_name(icon->stem().c_str());
}

}  // namespace cabinet::app
