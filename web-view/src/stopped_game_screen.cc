/*
 * Builds the screen that offers to start a stopped game again or quit, and lets mouse, keyboard
 * and gamepads work it. Arrow keys and hat movements are translated into D-pad button codes, so
 * they meet the pads' real buttons in gamepadButton, which moves the focus or activates a button.
 * The buttons' clicks end in the two callbacks given to the constructor. Signal handlers carry raw
 * pointers to the screen or its Gamepads, so both destructors disconnect them.
 */
#include "cabinet/webview/stopped_game_screen.h"

#include <libmanette.h>
#include <linux/input-event-codes.h>

#include <string>
#include <utility>

namespace cabinet::webview {
namespace {

// Read from across a room: large type, light on dark, a focus ring that shows.
constexpr const char* kStyle = R"(
.cabinet-stopped { background-color: #111318; color: #eceef2; padding: 48px; }
.cabinet-stopped label { font-size: 22px; }
.cabinet-stopped .heading { font-size: 44px; font-weight: bold; }
.cabinet-stopped .help { font-size: 18px; color: #b9bfca; }
.cabinet-stopped button {
  font-size: 24px; min-width: 240px; min-height: 64px; padding: 8px 32px;
  color: #eceef2; background: #2a2f3a; border: 3px solid #2a2f3a; border-radius: 12px;
  box-shadow: none; outline: none;
}
.cabinet-stopped button:focus-visible, .cabinet-stopped button:focus {
  background: #3d6df2; border-color: #ffffff;
}
.cabinet-stopped button label { font-size: 24px; }
)";

// The text is set as plain text, not markup, so a "<" in it shows as written. Labels refuse the
// focus, which leaves it to the buttons. A null styleClass gives the screen's base look.
GtkWidget* textLine(const std::string& text, const char* styleClass) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_widget_set_focusable(label, FALSE);
  if (styleClass) gtk_widget_add_css_class(label, styleClass);
  return label;
}

}  // namespace

// The pads connected while the screen shows, and those connected later.
struct StoppedGameScreen::Gamepads {
  explicit Gamepads(StoppedGameScreen* screen)
      : screen(screen), monitor(glib::ObjectPtr<ManetteMonitor>::adopt(manette_monitor_new())) {
    g_signal_connect(monitor.get(), "device-connected",
                     G_CALLBACK(+[](ManetteMonitor*, ManetteDevice* device, gpointer self) {
                       static_cast<Gamepads*>(self)->watch(device);
                     }),
                     this);
    // The signal reports only later arrivals, so pads already connected are collected here. The
    // local iterator hides the member of the same name in this body; watch still appends to the
    // member.
    ManetteMonitorIter* devices = manette_monitor_iterate(monitor.get());
    ManetteDevice* device = nullptr;
    while (manette_monitor_iter_next(devices, &device)) watch(device);
    manette_monitor_iter_free(devices);
  }
  // The references held in the list keep each watched pad's object alive until now, so its
  // handlers, which point at this object, can be removed even after the pad was unplugged.
  ~Gamepads() {
    for (auto& device : devices) g_signal_handlers_disconnect_by_data(device.get(), this);
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
  }
  void watch(ManetteDevice* device) {
    devices.push_back(glib::ObjectPtr<ManetteDevice>::ref(device));
    g_signal_connect(device, "button-press-event",
                     G_CALLBACK(+[](ManetteDevice*, ManetteEvent* event, gpointer self) {
                       guint16 button = 0;
                       if (manette_event_get_button(event, &button))
                         static_cast<Gamepads*>(self)->screen->gamepadButton(button);
                     }),
                     this);
    g_signal_connect(device, "hat-axis-event",
                     G_CALLBACK(+[](ManetteDevice*, ManetteEvent* event, gpointer self) {
                       guint16 axis = 0;
                       gint8 value = 0;
                       // Zero means the hat went back to the centre. Ignoring it makes one push
                       // count once.
                       if (!manette_event_get_hat(event, &axis, &value) || value == 0) return;
                       const bool vertical = axis == ABS_HAT0Y;
                       // A negative value is up or left: -1 on ABS_HAT0Y becomes BTN_DPAD_UP, and
                       // 1 on ABS_HAT0X becomes BTN_DPAD_RIGHT.
                       const std::uint16_t button =
                           value < 0 ? (vertical ? BTN_DPAD_UP : BTN_DPAD_LEFT)
                                     : (vertical ? BTN_DPAD_DOWN : BTN_DPAD_RIGHT);
                       static_cast<Gamepads*>(self)->screen->gamepadButton(button);
                     }),
                     this);
  }

  // Not owned. The screen owns this object and destroys it first in its own destructor, so the
  // pointer holds for as long as handlers can run.
  StoppedGameScreen* screen;
  glib::ObjectPtr<ManetteMonitor> monitor;
  std::vector<glib::ObjectPtr<ManetteDevice>> devices;
};

StoppedGameScreen::StoppedGameScreen(GtkWindow* window, const StoppedGameText& text,
                                     std::function<void()> startAgain, std::function<void()> quit)
    : window_(window),
      style_(glib::ObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())),
      startAgain_(std::move(startAgain)),
      quit_(std::move(quit)) {
  gtk_css_provider_load_from_data(style_.get(), kStyle, -1);
  // The provider applies to the whole display, which is why each rule in the style sheet is scoped
  // to .cabinet-stopped. The + 1 lets these rules win over style sheets added at the usual
  // application priority.
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                             GTK_STYLE_PROVIDER(style_.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
  // A new widget has a floating reference. Sinking it makes it ours, root_ takes a second one, and
  // the unref below drops the first, so root_ is left with exactly its own.
  root_ = glib::ObjectPtr<GtkWidget>::ref(GTK_WIDGET(g_object_ref_sink(root)));
  g_object_unref(root);
  gtk_widget_add_css_class(root, "cabinet-stopped");
  gtk_widget_set_hexpand(root, TRUE);
  gtk_widget_set_vexpand(root, TRUE);
  gtk_widget_set_valign(root, GTK_ALIGN_FILL);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(column, TRUE);
  gtk_box_append(GTK_BOX(root), column);

  gtk_box_append(GTK_BOX(column), textLine(text.heading, "heading"));
  gtk_box_append(GTK_BOX(column), textLine(text.what, nullptr));

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 32);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(buttons, 24);
  gtk_widget_set_margin_bottom(buttons, 24);
  startAgainButton_ = gtk_button_new_with_mnemonic("_Start again");
  GtkWidget* quitButton = gtk_button_new_with_mnemonic("_Quit");
  g_signal_connect(startAgainButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<StoppedGameScreen*>(self)->startAgain_();
                   }),
                   this);
  g_signal_connect(quitButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<StoppedGameScreen*>(self)->quit_();
                   }),
                   this);
  // The order matters: gamepadButton and the destructor find the row as this button's parent, and
  // the first and last child serve as the previous and next choice.
  gtk_box_append(GTK_BOX(buttons), startAgainButton_);
  gtk_box_append(GTK_BOX(buttons), quitButton);
  gtk_box_append(GTK_BOX(column), buttons);

  for (const std::string& line : text.help) gtk_box_append(GTK_BOX(column), textLine(line, "help"));

  keys_ = gtk_event_controller_key_new();
  // The capture phase runs from the root down to the focused widget, so arrows and Escape are
  // handled here before a button can react to them.
  gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
  g_signal_connect(keys_, "key-pressed", G_CALLBACK(&StoppedGameScreen::keyPressed), this);
  // The widget takes ownership of the controller. keys_ is only a borrowed pointer, valid because
  // root_ keeps the widget alive.
  gtk_widget_add_controller(root, keys_);

  // Created last, once the buttons that its handlers reach exist.
  gamepads_ = std::make_unique<Gamepads>(this);
}

StoppedGameScreen::~StoppedGameScreen() {
  // Pads go first, so that no press can reach a screen that is partly taken down.
  gamepads_.reset();
  // The widgets may outlive this object inside the window: none may call back.
  if (startAgainButton_) {
    GtkWidget* buttons = gtk_widget_get_parent(startAgainButton_);
    for (GtkWidget* child = gtk_widget_get_first_child(buttons); child;
         child = gtk_widget_get_next_sibling(child))
      g_signal_handlers_disconnect_by_data(child, this);
  }
  if (keys_) g_signal_handlers_disconnect_by_data(keys_, this);
  // The display keeps its own reference to the provider. Without this call the style would stay
  // after the screen is gone, and each new screen would add another.
  gtk_style_context_remove_provider_for_display(gtk_widget_get_display(root_.get()),
                                                GTK_STYLE_PROVIDER(style_.get()));
}

void StoppedGameScreen::focus() {
  gtk_widget_grab_focus(startAgainButton_);
}

// TRUE consumes the key. Others, such as Tab and Enter, return FALSE and go on to GTK's own focus
// and activation handling. Escape is consumed even when the window is not in full screen.
gboolean StoppedGameScreen::keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                                       gpointer data) {
  auto* self = static_cast<StoppedGameScreen*>(data);
  switch (keyval) {
    case GDK_KEY_Escape:
      // Out of full screen, as elsewhere on the desktop; the window's own
      // buttons can then close it too.
      if (gtk_window_is_fullscreen(self->window_)) gtk_window_unfullscreen(self->window_);
      return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_Up:
      self->gamepadButton(BTN_DPAD_LEFT);
      return TRUE;
    case GDK_KEY_Right:
    case GDK_KEY_Down:
      self->gamepadButton(BTN_DPAD_RIGHT);
      return TRUE;
    default:
      return FALSE;
  }
}

void StoppedGameScreen::gamepadButton(std::uint16_t button) {
  // A pad also reports while the player is in another window.
  if (!gtk_window_is_active(window_)) return;
  GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window_));
  GtkWidget* buttons = gtk_widget_get_parent(startAgainButton_);
  // The focus may be nowhere or outside the row. Confirm then falls back to the start button.
  const bool onButton = focused && gtk_widget_get_parent(focused) == buttons;
  switch (gamepadButtonAction(button)) {
    case GamepadAction::Confirm:
      gtk_widget_activate(onButton ? focused : startAgainButton_);
      break;
    case GamepadAction::Previous:
      // With two buttons, the previous one is simply the first and the next one the last. Nothing
      // wraps round, so repeated presses stay at that end.
      gtk_widget_grab_focus(gtk_widget_get_first_child(buttons));
      break;
    case GamepadAction::Next:
      gtk_widget_grab_focus(gtk_widget_get_last_child(buttons));
      break;
    case GamepadAction::None:
      break;
  }
}

}  // namespace cabinet::webview
