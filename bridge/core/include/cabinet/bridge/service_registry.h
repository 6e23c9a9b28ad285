#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/base/result.h"
#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/json.h"
#include "cabinet/bridge/serial_queue.h"
#include "cabinet/bridge/service.h"

namespace cabinet::bridge {

// The services of one bridge and the worker queue of each: calls to one
// service run on its queue, one after another, in the order they came.
class ServiceRegistry {
 public:
  ServiceRegistry() = default;
  ~ServiceRegistry();  // finishes queued calls, then stops the queues
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // Fails (and adds nothing) when a service of that bridge name exists.
  Result<> add(std::shared_ptr<Service> service);

  const Service* find(std::string_view bridgeName) const noexcept;
  const std::vector<std::shared_ptr<Service>>& services() const noexcept { return services_; }

  // What the page's runtime builds its `Cabinet.services` from:
  // [{"name": "Filesystem", "methods": [{"name": ..., "returnType": ...}, ...]}, ...].
  Json describe() const;

  // Hands a call to its service's queue. A call to an unknown service or
  // method is rejected at once, through `sink`, on the calling thread.
  void dispatch(std::uint64_t callId, const std::string& service, const std::string& method,
                Json options, const std::shared_ptr<AnswerSink>& sink);

  // Stops the queues after what they hold has run. Idempotent.
  void shutdown();

 private:
  std::vector<std::shared_ptr<Service>> services_;
  std::vector<std::unique_ptr<SerialQueue>> queues_;  // parallel to services_
};

}  // namespace cabinet::bridge
