/*
 * Compares two states flag by flag, with the leaving events first: active and foreground to
 * neither gives WillResignActive, then DidEnterBackground, and equal states give an empty list.
 */
#include "lifecycle.h"

namespace cabinet::app {

std::vector<LifecycleEvent> transitionsBetween(ActivityState from, ActivityState to) {
  std::vector<LifecycleEvent> events;
  if (from.active && !to.active) events.push_back(LifecycleEvent::WillResignActive);
  if (from.foreground && !to.foreground) events.push_back(LifecycleEvent::DidEnterBackground);
  if (!from.foreground && to.foreground) events.push_back(LifecycleEvent::WillEnterForeground);
  if (!from.active && to.active) events.push_back(LifecycleEvent::DidBecomeActive);
  return events;
}

}  // namespace cabinet::app
