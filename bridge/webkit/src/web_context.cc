/*
 * Creates one WebKitWebContext on first use and shares it across the process. sharedWebContext()
 * and setRuntimeServices() fill a single SharedContext, which is not locked. Its contents become
 * start-up data for the web-process extension only when WebKit is about to launch a web process,
 * so a changed services table reaches the processes started after the change.
 */
#include "web_context.h"

#include <memory>
#include <mutex>
#include <optional>

#include "cabinet/bridge/app_origin.h"
#include "cabinet/glib/object_ptr.h"
#include "extension_directory.h"
#if CABINET_HAVE_BUNDLE_SCHEME
#include "cabinet/bridge/bundle_scheme.h"
#endif
#if CABINET_HAVE_MEDIA_SERVER
#include "cabinet/bridge/media_server.h"
#endif

namespace cabinet::bridge {
namespace {

struct SharedContext {
  glib::ObjectPtr<WebKitWebContext> context;
  Json services = Json::array();
  std::optional<std::string> mediaBaseUrl;
#if CABINET_HAVE_MEDIA_SERVER
  std::unique_ptr<MediaServer> mediaServer;
#endif
};

SharedContext& shared() {
  static SharedContext state;
  return state;
}

std::string runtimeInitJson() {
  const auto& state = shared();
  // mediaBaseUrl is null both when the media server is not built in and when it failed to start.
  Json init = {{"secret", instanceSecret()},
               {"handler", kMessageHandlerName},
               {"services", state.services},
               {"mediaBaseUrl", state.mediaBaseUrl ? Json(*state.mediaBaseUrl) : Json(nullptr)}};
  return init.dump();
}

void onInitializeExtensions(WebKitWebContext* context, gpointer) {
  const std::string json = runtimeInitJson();
  const std::string origin(kAppOrigin);
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new("(ss)", json.c_str(), origin.c_str()));
}

}  // namespace

// Later calls return the same context and ignore their configuration, so the first caller's
// webRoot stays in force. The pointer is borrowed from the shared state.
WebKitWebContext* sharedWebContext(const InstanceConfiguration& configuration) {
  auto& state = shared();
  if (state.context) return state.context.get();
  state.context = glib::ObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  const std::string directory = extensionDirectory();
  webkit_web_context_set_web_process_extensions_directory(state.context.get(), directory.c_str());
  // Connected before the context is handed out, so no web view can start a web process without
  // this data.
  g_signal_connect(state.context.get(), "initialize-web-process-extensions",
                   G_CALLBACK(onInitializeExtensions), nullptr);
#if CABINET_HAVE_BUNDLE_SCHEME
  registerBundleScheme(state.context.get(), configuration.webRoot);
#endif
#if CABINET_HAVE_MEDIA_SERVER
  state.mediaServer = MediaServer::start(configuration.webRoot);
  if (state.mediaServer) state.mediaBaseUrl = state.mediaServer->baseUrl();
#endif
  return state.context.get();
}

void setRuntimeServices(Json servicesTable) {
  shared().services = std::move(servicesTable);
}

}  // namespace cabinet::bridge
