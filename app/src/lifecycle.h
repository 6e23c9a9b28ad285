#pragma once

#include <vector>

namespace cabinet::app {

// The four lifecycle changes a scene, and the application as a whole, goes through.
enum class LifecycleEvent {
  WillResignActive,
  DidEnterBackground,
  WillEnterForeground,
  DidBecomeActive
};

// Whether something has the input focus (active) and is on screen (foreground).
struct ActivityState {
  bool active = false;
  bool foreground = false;
  bool operator==(const ActivityState&) const = default;
};

// The events that lead from one state to the next, in the order they happen:
// resigning before entering the background, entering the foreground before
// becoming active.
std::vector<LifecycleEvent> transitionsBetween(ActivityState from, ActivityState to);

}  // namespace cabinet::app
