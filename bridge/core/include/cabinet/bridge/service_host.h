#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// The web view's cookie store, as services reach it. Any thread.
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
  std::shared_ptr<CookieStore> cookieStore;  // empty when the host has no web view

  // The storage container's folders.
  std::filesystem::path documentsDir() const { return dataDir / "Documents"; }
  std::filesystem::path libraryDir() const { return dataDir / "Library"; }
  std::filesystem::path cachesDir() const { return dataDir / "Library" / "Caches"; }
  std::filesystem::path noCloudDir() const { return dataDir / "Library" / "NoCloud"; }
  std::filesystem::path temporaryDir() const { return dataDir / "tmp"; }
  // The web engine's own website data, beside the five folders and so out of
  // the services' reach.
  std::filesystem::path websiteDataDir() const { return dataDir / "WebKit"; }
  std::filesystem::path webDataDir() const { return websiteDataDir() / "Data"; }
  std::filesystem::path webCacheDir() const { return websiteDataDir() / "Cache"; }
};

// What a service may reach of the bridge it is attached to.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // Sends a bridge event to the listeners registered on `service`. Any thread;
  // events and answers reach the page in the order given.
  virtual void emitEvent(std::string_view service, std::string_view eventName, Json payload) = 0;
  virtual const InstanceConfiguration& instanceConfiguration() const = 0;
};

}  // namespace cabinet::bridge
