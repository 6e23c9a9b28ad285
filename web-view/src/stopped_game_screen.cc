#include "cabinet/webview/stopped_game_screen.h"

#include <string>
#include <utility>

namespace cabinet::webview {

StoppedGameScreen::StoppedGameScreen(GtkWindow* window, const StoppedGameText& text,
                                     std::function<void()> startAgain, std::function<void()> quit)
    : window_(window),
      style_(gtk_widget_get_display(GTK_WIDGET(window))),
      startAgain_(std::move(startAgain)),
      quit_(std::move(quit)) {
  // A scrolled root asks the window for next to nothing: the screen never
  // holds the window at a size of its own, whatever the window manager gives.
  GtkWidget* root = gtk_scrolled_window_new();
  root_ = glib::ObjectPtr<GtkWidget>::ref(GTK_WIDGET(g_object_ref_sink(root)));
  g_object_unref(root);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(root), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_add_css_class(root, ScreenStyle::kScreenClass);
  gtk_widget_set_hexpand(root, TRUE);
  gtk_widget_set_vexpand(root, TRUE);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(column, GTK_ALIGN_FILL);
  for (auto side : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                    &gtk_widget_set_margin_start, &gtk_widget_set_margin_end})
    side(column, 48);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(root), column);

  gtk_box_append(GTK_BOX(column), screenTextLine(text.heading.c_str(), ScreenStyle::kHeadingClass));
  gtk_box_append(GTK_BOX(column), screenTextLine(text.what.c_str(), nullptr));

  // Side by side where they fit, one above the other where they do not.
  GtkWidget* buttons = gtk_flow_box_new();
  gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(buttons), GTK_SELECTION_NONE);
  gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(buttons), TRUE);
  gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(buttons), 2);
  gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(buttons), 32);
  gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(buttons), 24);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(buttons, 24);
  gtk_widget_set_margin_bottom(buttons, 24);
  startAgainButton_ = gtk_button_new_with_mnemonic("_Start again");
  quitButton_ = gtk_button_new_with_mnemonic("_Quit");
  g_signal_connect(startAgainButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<StoppedGameScreen*>(self)->startAgain_();
                   }),
                   this);
  g_signal_connect(quitButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<StoppedGameScreen*>(self)->quit_();
                   }),
                   this);
  for (GtkWidget* button : {startAgainButton_, quitButton_}) {
    gtk_flow_box_append(GTK_FLOW_BOX(buttons), button);
    // The button takes the focus, not the place that holds it.
    gtk_widget_set_focusable(gtk_widget_get_parent(button), FALSE);
  }
  gtk_box_append(GTK_BOX(column), buttons);

  for (const std::string& line : text.help)
    gtk_box_append(GTK_BOX(column), screenTextLine(line.c_str(), ScreenStyle::kHelpClass));

  navigation_ = std::make_unique<PadNavigation>(
      root, std::vector<GtkWidget*>{startAgainButton_, quitButton_}, [this] {
        // Out of full screen, as elsewhere on the desktop; the window's own
        // buttons can then close it too.
        if (gtk_window_is_fullscreen(window_)) gtk_window_unfullscreen(window_);
      });
}

StoppedGameScreen::~StoppedGameScreen() {
  navigation_.reset();
  // The widgets may outlive this object inside the window: none may call back.
  g_signal_handlers_disconnect_by_data(startAgainButton_, this);
  g_signal_handlers_disconnect_by_data(quitButton_, this);
}

void StoppedGameScreen::focus() {
  navigation_->focusFirst();
}

}  // namespace cabinet::webview
