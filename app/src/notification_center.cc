#include "notification_center.h"

#include <algorithm>

namespace cabinet::app {

void NotificationCenter::addObserver(std::weak_ptr<const void> lifetime, LifecycleEvent name,
                                     Observer observer) {
  registrations_.push_back({std::move(lifetime), name, std::move(observer)});
}

void NotificationCenter::post(LifecycleEvent name) {
  std::erase_if(registrations_, [](const Registration& r) { return r.lifetime.expired(); });
  // A copy: observers may add observers or destroy their owners while we post.
  const std::vector<Registration> current = registrations_;
  for (const Registration& registration : current) {
    if (registration.name != name) continue;
    if (auto owner = registration.lifetime.lock()) registration.observer();
  }
}

}  // namespace cabinet::app
