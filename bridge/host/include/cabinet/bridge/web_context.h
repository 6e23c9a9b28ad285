#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// The name of the script message handler the runtime posts to.
inline constexpr const char* kMessageHandlerName = "cabinet";

// One game's web context: the web processes all its windows share, the
// extension they load and what it starts with, and the game's secret, known
// only to its runtimes. Main thread.
class WebContext {
 public:
  // `appOrigin` is the game's server, "http://127.0.0.1:PORT". The web
  // processes read the page's own file fetches from `webRoot` (read-only, and
  // nothing else of the disk); `crossOriginIsolated`: the origin serves it so.
  WebContext(std::string appOrigin, std::filesystem::path webRoot, bool crossOriginIsolated);
  ~WebContext();
  // Where the engine's context calls back: it stays put.
  WebContext(WebContext&&) = delete;

  // The engine's context, made on first use with the extension set up.
  WebKitWebContext* context();

  const std::string& appOrigin() const noexcept { return appOrigin_; }
  // The game's first page.
  std::string indexUrl() const { return appOrigin_ + "/index.html"; }
  const std::string& secret() const noexcept { return secret_; }

  // The method tables web processes started from now on receive.
  void setRuntimeServices(Json servicesTable);
  // For web processes started from now on: whether the origin serves the
  // game isolated, and whether the runtime of a page served without it
  // reports the page's reach for shared memory.
  void setCrossOriginIsolated(bool isolated) { crossOriginIsolated_ = isolated; }
  void setWatchSharedMemory(bool watch) { watchSharedMemory_ = watch; }

 private:
  static void onInitializeExtensions(WebKitWebContext* context, gpointer self);
  std::string runtimeInitJson() const;

  const std::string appOrigin_;
  const std::string secret_;
  std::filesystem::path webRoot_;  // canonical; empty: no route in the web process
  bool crossOriginIsolated_;
  bool watchSharedMemory_ = false;
  Json services_ = Json::array();
  glib::ObjectPtr<WebKitWebContext> context_;
};

// A new secret: random, 64 hex digits.
std::string newInstanceSecret();

}  // namespace cabinet::bridge
