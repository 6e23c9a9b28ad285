/*
 * Keeps a service's table of named methods, which can be looked up or described as JSON, and
 * passes the service's events to its host.
 */
#include "cabinet/bridge/service.h"

#include <utility>

namespace cabinet::bridge {

std::string_view returnKindText(ReturnKind kind) noexcept {
  return kind == ReturnKind::Callback ? "callback" : "promise";
}

Service::Service(std::string bridgeName, std::string nativeId)
    : bridgeName_(std::move(bridgeName)), nativeId_(std::move(nativeId)) {}

// The pointer leads into the service's own table, so a caller must keep the service alive while
// using it. Of two methods with one name, the first is found.
const Service::Method* Service::findMethod(std::string_view name) const noexcept {
  for (const auto& method : methods_) {
    if (method.name == name) return &method;
  }
  return nullptr;
}

Json Service::describeMethods() const {
  Json table = Json::array();
  for (const auto& method : methods_) {
    table.push_back({{"name", method.name}, {"returnType", returnKindText(method.kind)}});
  }
  return table;
}

void Service::emit(std::string_view eventName, Json payload) const {
  // The host is held weakly: once it has gone, events are dropped.
  if (auto host = host_.lock()) host->emitEvent(bridgeName_, eventName, std::move(payload));
}

void Service::addMethod(std::string name, ReturnKind kind, Handler handler) {
  methods_.push_back(Method{std::move(name), kind, std::move(handler)});
}

}  // namespace cabinet::bridge
