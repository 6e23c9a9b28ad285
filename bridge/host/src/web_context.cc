/*
 * Builds one WebKit web context on first request and gives web process extensions their start-up
 * data. context() does the set-up once and connects a signal; when WebKit emits it,
 * onInitializeExtensions() packs the runtime's JSON, the origin, the web root and the isolation
 * flag into a variant. The JSON is made afresh at each emission, so a new services table reaches
 * only web processes initialized after it was set.
 */
#include "cabinet/bridge/web_context.h"

#include "cabinet/webview/preferred_languages.h"
#include "extension_directory.h"

namespace cabinet::bridge {

WebContext::WebContext(std::string appOrigin, std::filesystem::path webRoot,
                       bool crossOriginIsolated)
    : appOrigin_(std::move(appOrigin)),
      secret_(newInstanceSecret()),
      crossOriginIsolated_(crossOriginIsolated) {
  std::error_code error;
  // Fails for a path that does not exist; the root is then left empty and context() adds no
  // sandbox path.
  webRoot_ = std::filesystem::canonical(webRoot, error);
  if (error) webRoot_.clear();
}

WebContext::~WebContext() {
  // The handler holds a bare `this`, and another reference may keep the context alive after this
  // object.
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

std::string WebContext::runtimeInitJson() const {
  // With isolation on, watchSharedMemory is sent as false even if watchSharedMemory_ is true.
  Json init = {{"secret", secret_},
               {"handler", kMessageHandlerName},
               {"services", services_},
               {"watchSharedMemory", watchSharedMemory_ && !crossOriginIsolated_}};
  return init.dump();
}

void WebContext::onInitializeExtensions(WebKitWebContext* context, gpointer data) {
  const auto* self = static_cast<const WebContext*>(data);
  const std::string json = self->runtimeInitJson();
  const std::string& origin = self->appOrigin_;
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new("(sssb)", json.c_str(), origin.c_str(), self->webRoot_.c_str(),
                             self->crossOriginIsolated_));
}

WebKitWebContext* WebContext::context() {
  if (context_) return context_.get();
  context_ = glib::ObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  const std::string directory = extensionDirectory();
  webkit_web_context_set_web_process_extensions_directory(context_.get(), directory.c_str());
  // Without this the page's navigator.language is the locale's name, "C" under
  // the C locale, which is no language tag.
  const std::vector<std::string> languages = webview::preferredLanguagesFromEnvironment();
  // These pointers borrow from `languages`, which must stay unchanged until the call below; the
  // final null ends the list.
  std::vector<const char*> names;
  for (const std::string& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context_.get(), names.data());
  // TRUE makes the folder read-only inside the sandbox; WebKit wants such paths added before any
  // web process starts.
  if (!webRoot_.empty())
    webkit_web_context_add_path_to_sandbox(context_.get(), webRoot_.c_str(), TRUE);
  g_signal_connect(context_.get(), "initialize-web-process-extensions",
                   G_CALLBACK(&WebContext::onInitializeExtensions), this);
  return context_.get();
}

void WebContext::setRuntimeServices(Json servicesTable) {
  services_ = std::move(servicesTable);
}

}  // namespace cabinet::bridge
