#pragma once

#include <map>

#include "lifecycle.h"
#include "notification_center.h"

namespace cabinet::app {

// The application's state as a whole, from the states of its windows: active
// while any window is active, in the foreground while any window is shown.
// Posts each change to the notification centre.
class ApplicationState {
 public:
  explicit ApplicationState(NotificationCenter& center) : center_(center) {}

  void windowChanged(const void* window, ActivityState state);
  void windowRemoved(const void* window);
  ActivityState current() const noexcept { return state_; }

 private:
  void update();

  NotificationCenter& center_;
  std::map<const void*, ActivityState> windows_;
  ActivityState state_;
};

}  // namespace cabinet::app
