/*
 * Holds the services and gives each its own serial queue, so calls to one service run in order
 * while different services can run side by side. dispatch() finds the method, wraps the request in
 * a Call and posts the handler to the service's queue; a request that cannot be matched is
 * rejected on the caller's thread.
 */
#include "cabinet/bridge/service_registry.h"

#include <utility>

#include "cabinet/bridge/call.h"

namespace cabinet::bridge {

ServiceRegistry::~ServiceRegistry() {
  shutdown();
}

Result<> ServiceRegistry::add(std::shared_ptr<Service> service) {
  if (!service) return fail("no service");
  if (find(service->bridgeName()) != nullptr)
    return fail("a second service named " + service->bridgeName());
  // A service and its queue share an index in the two vectors, which dispatch() relies on; add to
  // both or neither.
  queues_.push_back(std::make_unique<SerialQueue>(service->bridgeName()));
  services_.push_back(std::move(service));
  return {};
}

const Service* ServiceRegistry::find(std::string_view bridgeName) const noexcept {
  for (const auto& service : services_) {
    if (service->bridgeName() == bridgeName) return service.get();
  }
  return nullptr;
}

Json ServiceRegistry::describe() const {
  Json table = Json::array();
  for (const auto& service : services_) {
    table.push_back({{"name", service->bridgeName()}, {"methods", service->describeMethods()}});
  }
  return table;
}

void ServiceRegistry::dispatch(std::uint64_t callId, const std::string& service,
                               const std::string& method, Json options,
                               const std::shared_ptr<AnswerSink>& sink) {
  std::size_t index = 0;
  while (index < services_.size() && services_[index]->bridgeName() != service) ++index;
  const Service::Method* entry =
      index < services_.size() ? services_[index]->findMethod(method) : nullptr;
  // Made before the checks, so that a rejection has a call to go through.
  auto call = std::make_shared<Call>(callId, service, method, std::move(options), sink);
  // After shutdown() the services are still listed but their queues are null, so calls are
  // rejected here too.
  if (index >= services_.size() || !queues_[index]) {
    call->reject("The service \"" + service + "\" does not exist.", "UNKNOWN_SERVICE");
    return;
  }
  if (entry == nullptr) {
    call->reject("The service \"" + service + "\" has no method \"" + method + "\".",
                 "UNKNOWN_METHOD");
    return;
  }
  // The service object outlives the task: handlers may capture `this` safely.
  std::shared_ptr<Service> owner = services_[index];
  // `entry` points into the service's method table, which `owner` keeps alive until the task is
  // done.
  queues_[index]->post([owner, entry, call] {
    // The queue's thread does not catch exceptions, so one leaving the task would end the process.
    // A handler may have answered before it threw, hence the check of finished().
    try {
      entry->handler(call);
    } catch (const std::exception& e) {
      if (!call->finished()) call->reject(std::string("Internal error: ") + e.what());
    } catch (...) {
      if (!call->finished()) call->reject("Internal error.");
    }
  });
}

void ServiceRegistry::shutdown() {
  // Destroying a queue runs its remaining tasks and joins its thread. The null slots stay, so a
  // second call does nothing.
  for (auto& queue : queues_) queue.reset();
}

}  // namespace cabinet::bridge
