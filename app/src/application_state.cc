/*
 * Keeps the last state of each window and combines them, flag by flag, into one for the
 * application.
 */
#include "application_state.h"

namespace cabinet::app {

void ApplicationState::windowChanged(const void* window, ActivityState state) {
  windows_[window] = state;
  update();
}

void ApplicationState::windowRemoved(const void* window) {
  windows_.erase(window);
  update();
}

void ApplicationState::update() {
  ActivityState next;
  for (const auto& [window, state] : windows_) {
    next.active = next.active || state.active;
    next.foreground = next.foreground || state.foreground;
  }
  const ActivityState previous = state_;
  // Stored before posting, so an observer that calls current() sees the new state.
  state_ = next;
  for (LifecycleEvent event : transitionsBetween(previous, next)) center_.post(event);
}

}  // namespace cabinet::app
