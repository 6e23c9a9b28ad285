#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/call.h"
#include "cabinet/bridge/json.h"
#include "cabinet/bridge/service_host.h"

namespace cabinet::bridge {

enum class ReturnKind { Promise, Callback };

// "promise" or "callback", as the page's runtime sees it.
std::string_view returnKindText(ReturnKind kind) noexcept;

// A native service: its bridge name, its native identifier, its method table
// (ordered, fixed at construction) and one handler per method.
class Service : public std::enable_shared_from_this<Service> {
 public:
  using Handler = std::function<void(const CallPtr&)>;
  struct Method {
    std::string name;
    ReturnKind kind;
    Handler handler;
  };

  Service(std::string bridgeName, std::string nativeId);
  virtual ~Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::string& bridgeName() const noexcept { return bridgeName_; }
  const std::string& nativeId() const noexcept { return nativeId_; }
  const std::vector<Method>& methods() const noexcept { return methods_; }
  const Method* findMethod(std::string_view name) const noexcept;

  // The method table as the page's runtime receives it:
  // [{"name": "readFile", "returnType": "promise"}, ...].
  Json describeMethods() const;

  // Called by the bridge once the service is registered.
  virtual void load() {}

  // The bridge the service is attached to; empty when it is not attached or
  // the bridge has gone.
  void attach(std::weak_ptr<ServiceHost> host) { host_ = std::move(host); }
  std::shared_ptr<ServiceHost> host() const { return host_.lock(); }

  // Sends a bridge event to the page's listeners on this service; does nothing
  // when the service is not attached. Any thread.
  void emit(std::string_view eventName, Json payload) const;

 protected:
  void addMethod(std::string name, ReturnKind kind, Handler handler);

 private:
  std::string bridgeName_;
  std::string nativeId_;
  std::vector<Method> methods_;
  std::weak_ptr<ServiceHost> host_;
};

}  // namespace cabinet::bridge
