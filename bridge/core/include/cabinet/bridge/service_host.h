#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// The web view's cookie store, as services reach it. Any thread. An interface
// for tests/download/downloader_test.cc, whose downloads run without a web view.
class CookieStore {
 public:
  virtual ~CookieStore() = default;
  // Stores the cookies of an HTTP response's Set-Cookie header values, each
  // scoped by the URL the response came from.
  virtual void storeResponseCookies(const std::string& url,
                                    const std::vector<std::string>& setCookieHeaders) = 0;
};

// What one bridge instance was started with.
struct InstanceConfiguration {
  std::string appId;
  std::filesystem::path webRoot;  // the folder holding index.html
  std::filesystem::path dataDir;  // the storage container
  bool inspector = false;
  // The 2D canvas on the GPU: the game's choice, else the shell's by engine version.
  std::optional<bool> canvasAcceleration;
  bool crossOriginIsolated = false;  // the origin's answers carry COOP/COEP
  // Where the player is sent for help when the game stopped; empty: none.
  std::string title;
  std::string homepage;
  std::string developerName;
  std::string developerEmail;
  std::filesystem::path consoleLog;          // the last part of what the game printed
  std::shared_ptr<CookieStore> cookieStore;  // empty when the host has no web view
};

// What a service may reach of the bridge it is attached to. An interface for
// tests/share/share_service_test.cc, which drives a service without a web view.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // Sends a bridge event to the listeners registered on `service`. Any thread;
  // events and answers reach the page in the order given.
  virtual void emitEvent(std::string_view service, std::string_view eventName, Json payload) = 0;
  virtual const InstanceConfiguration& instanceConfiguration() const = 0;
};

}  // namespace cabinet::bridge
