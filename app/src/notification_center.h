#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "lifecycle.h"

namespace cabinet::app {

// The shell's own notification centre: application lifecycle notifications,
// posted when the application as a whole changes state. One for the shell,
// made by runApplication. Main thread only.
class NotificationCenter {
 public:
  using Observer = std::function<void()>;

  // Registers `observer` for `name`, for as long as `lifetime` lives: an
  // observer whose owner has gone is dropped instead of called.
  void addObserver(std::weak_ptr<const void> lifetime, LifecycleEvent name, Observer observer);
  // Calls every live observer of `name`, in the order they were added.
  void post(LifecycleEvent name);

 private:
  struct Registration {
    std::weak_ptr<const void> lifetime;
    LifecycleEvent name;
    Observer observer;
  };
  std::vector<Registration> registrations_;
};

}  // namespace cabinet::app
