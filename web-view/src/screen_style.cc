/*
 * Supplies the shared look of the cabinet's own screens: a style sheet registered for a whole
 * display while a ScreenStyle lives, and a helper that builds the text labels it styles. The rules
 * apply by CSS class, so widgets without those classes keep their usual look.
 */
#include "cabinet/webview/screen_style.h"

namespace cabinet::webview {
namespace {

// Read from across a room. Cards are flat: without a compositor a shadow or a
// rounded corner shows as black around them.
constexpr const char* kStyle = R"(
.cabinet-screen { background-color: #111318; color: #eceef2; }
.cabinet-screen label { font-size: 22px; }
.cabinet-screen .cabinet-screen-heading { font-size: 44px; font-weight: bold; }
.cabinet-screen .cabinet-screen-help { font-size: 18px; color: #b9bfca; }
.cabinet-screen button {
  font-size: 24px; min-width: 200px; min-height: 64px; padding: 8px 32px;
  color: #eceef2; background: #2a2f3a; border: 3px solid #2a2f3a; border-radius: 12px;
  box-shadow: none; outline: none;
}
.cabinet-screen button:focus-visible, .cabinet-screen button:focus {
  background: #3d6df2; border-color: #ffffff;
}
.cabinet-screen button label { font-size: 24px; }
popover.cabinet-screen-card, popover.cabinet-screen-card > contents {
  background: #111318; color: #eceef2; padding: 0; margin: 0; box-shadow: none;
  border-radius: 0;
}
popover.cabinet-screen-card > contents { border: 2px solid #3a4150; }
window.cabinet-screen-card { background-color: #111318; }
)";

}  // namespace

// The provider acts on every window of the display, which is why each selector starts from a
// cabinet class. One step above application priority lets these rules win over style sheets added
// at that level. The length -1 means the text ends at its null character.
ScreenStyle::ScreenStyle(GdkDisplay* display)
    : display_(glib::ObjectPtr<GdkDisplay>::ref(display)),
      provider_(glib::ObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())) {
  gtk_css_provider_load_from_data(provider_.get(), kStyle, -1);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider_.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The display holds the provider by itself, so dropping our reference alone would leave the rules
// in force.
ScreenStyle::~ScreenStyle() {
  gtk_style_context_remove_provider_for_display(display_.get(),
                                                GTK_STYLE_PROVIDER(provider_.get()));
}

// Returns a new label for the caller to place in a container. Wrapping may break inside a word, so
// a long link or file path cannot force the screen wider. The label takes no focus, leaving that
// to the buttons. A null styleClass adds no class.
GtkWidget* screenTextLine(const char* text, const char* styleClass) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_widget_set_focusable(label, FALSE);
  if (styleClass) gtk_widget_add_css_class(label, styleClass);
  return label;
}

}  // namespace cabinet::webview
