/*
 * Turns arrow keys, Escape and gamepad input into focus moves, activation and cancelling over an
 * ordered list of widgets. Keys arrive through a controller on the root widget, pad input through
 * libmanette signals, and both end in act(). No index of the current target is kept: act() asks
 * GTK for the focus on every call, so a focus moved by mouse or Tab is respected. The signal
 * handlers carry raw pointers, so teardown disconnects them before the objects behind those
 * pointers go.
 */
#include "cabinet/webview/pad_navigation.h"

#include <libmanette.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <utility>

namespace cabinet::webview {

// The pads connected while the screen shows, and those connected later.
struct PadNavigation::Gamepads {
  explicit Gamepads(PadNavigation* navigation)
      : navigation(navigation),
        monitor(glib::ObjectPtr<ManetteMonitor>::adopt(manette_monitor_new())) {
    g_signal_connect(monitor.get(), "device-connected",
                     G_CALLBACK(+[](ManetteMonitor*, ManetteDevice* device, gpointer self) {
                       static_cast<Gamepads*>(self)->watch(device);
                     }),
                     this);
    // The signal above covers later arrivals; pads already present are walked here and go through
    // the same watch().
    ManetteMonitorIter* devices = manette_monitor_iterate(monitor.get());
    ManetteDevice* device = nullptr;
    while (manette_monitor_iter_next(devices, &device)) watch(device);
    manette_monitor_iter_free(devices);
  }
  // Handlers are found by their data pointer, this, so it must match what the connect calls
  // passed. A device or monitor still referenced elsewhere then has nothing left to call here.
  ~Gamepads() {
    for (auto& device : devices) g_signal_handlers_disconnect_by_data(device.get(), this);
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
  }
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  void watch(ManetteDevice* device) {
    // The reference keeps the device valid until the destructor has disconnected its handlers.
    devices.push_back(glib::ObjectPtr<ManetteDevice>::ref(device));
    g_signal_connect(device, "button-press-event",
                     G_CALLBACK(+[](ManetteDevice*, ManetteEvent* event, gpointer self) {
                       guint16 button = 0;
                       if (manette_event_get_button(event, &button))
                         static_cast<Gamepads*>(self)->navigation->padButton(button);
                     }),
                     this);
    g_signal_connect(device, "hat-axis-event",
                     G_CALLBACK(+[](ManetteDevice*, ManetteEvent* event, gpointer self) {
                       guint16 axis = 0;
                       gint8 value = 0;
                       // A hat reports 0 when it returns to the centre, which is no press. Pushing
                       // left gives -1 on the horizontal axis, so BTN_DPAD_LEFT and one step back;
                       // letting go gives 0 and ends here.
                       if (!manette_event_get_hat(event, &axis, &value) || value == 0) return;
                       const bool vertical = axis == ABS_HAT0Y;
                       const std::uint16_t button =
                           value < 0 ? (vertical ? BTN_DPAD_UP : BTN_DPAD_LEFT)
                                     : (vertical ? BTN_DPAD_DOWN : BTN_DPAD_RIGHT);
                       static_cast<Gamepads*>(self)->navigation->padButton(button);
                     }),
                     this);
  }

  // Not owned: the navigation owns this struct and destroys it first.
  PadNavigation* navigation;
  glib::ObjectPtr<ManetteMonitor> monitor;
  std::vector<glib::ObjectPtr<ManetteDevice>> devices;
};

PadNavigation::PadNavigation(GtkWidget* root, std::vector<GtkWidget*> targets,
                             std::function<void()> cancel)
    : root_(glib::ObjectPtr<GtkWidget>::ref(root)),
      keys_(glib::ObjectPtr<GtkEventController>::ref(gtk_event_controller_key_new())),
      cancel_(std::move(cancel)) {
  for (GtkWidget* target : targets) targets_.push_back(glib::ObjectPtr<GtkWidget>::ref(target));
  // Before the buttons and the screen's scrolling see the keys.
  gtk_event_controller_set_propagation_phase(keys_.get(), GTK_PHASE_CAPTURE);
  g_signal_connect(keys_.get(), "key-pressed", G_CALLBACK(&PadNavigation::keyPressed), this);
  gtk_widget_add_controller(root, keys_.get());  // takes a reference of its own
  gamepads_ = std::make_unique<Gamepads>(this);
}

PadNavigation::~PadNavigation() {
  // Pad handlers reach padButton(), which uses root_ and targets_, so they go while those members
  // still exist.
  gamepads_.reset();
  // The widgets may outlive this object: nothing of them may call back.
  g_signal_handlers_disconnect_by_data(keys_.get(), this);
}

void PadNavigation::focusFirst() {
  if (!targets_.empty()) gtk_widget_grab_focus(targets_.front().get());
}

// TRUE stops the key before it reaches the focused widget. Other keys, Enter and Tab among them,
// pass on to GTK's own handling.
gboolean PadNavigation::keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                                   gpointer data) {
  auto* self = static_cast<PadNavigation*>(data);
  switch (keyval) {
    case GDK_KEY_Escape:
      self->act(PadAction::Cancel);
      return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_Up:
      self->act(PadAction::Previous);
      return TRUE;
    case GDK_KEY_Right:
    case GDK_KEY_Down:
      self->act(PadAction::Next);
      return TRUE;
    default:
      return FALSE;
  }
}

// Unlike keys, pad events are not routed by window focus, so presses meant for another window, or
// made while the root is not shown, are dropped here.
void PadNavigation::padButton(std::uint16_t button) {
  GtkRoot* root = gtk_widget_get_root(root_.get());
  if (!root || !GTK_IS_WINDOW(root) || !gtk_window_is_active(GTK_WINDOW(root))) return;
  if (!gtk_widget_get_mapped(root_.get())) return;
  act(padButtonAction(button));
}

void PadNavigation::act(PadAction action) {
  if (targets_.empty()) return;
  // The list's size stands for "no target has the focus"; Choose, Previous and Next then all fall
  // back to target 0.
  size_t focused = targets_.size();
  for (size_t i = 0; i < targets_.size(); ++i)
    if (gtk_widget_has_focus(targets_[i].get())) focused = i;
  const bool onTarget = focused < targets_.size();
  switch (action) {
    case PadAction::Choose:
      gtk_widget_activate(targets_[onTarget ? focused : 0].get());
      break;
    case PadAction::Cancel:
      if (cancel_) cancel_();
      break;
    case PadAction::Previous:
      gtk_widget_grab_focus(targets_[onTarget && focused > 0 ? focused - 1 : 0].get());
      break;
    case PadAction::Next:
      // Movement stops at the ends instead of wrapping. With two targets and the focus on 1,
      // min(2, 1) keeps it on 1.
      gtk_widget_grab_focus(
          targets_[onTarget ? std::min(focused + 1, targets_.size() - 1) : 0].get());
      break;
    case PadAction::None:
      break;
  }
}

}  // namespace cabinet::webview
