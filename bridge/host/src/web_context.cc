#include "web_context.h"

#include "cabinet/base/object_ptr.h"
#include "cabinet/origin/app_origin.h"
#include "cabinet/webview/preferred_languages.h"
#include "extension_directory.h"

namespace cabinet::bridge {
namespace {

struct SharedContext {
  glib::ObjectPtr<WebKitWebContext> context;
  Json services = Json::array();
};

SharedContext& shared() {
  static SharedContext state;
  return state;
}

std::string runtimeInitJson() {
  const auto& state = shared();
  Json init = {
      {"secret", instanceSecret()}, {"handler", kMessageHandlerName}, {"services", state.services}};
  return init.dump();
}

void onInitializeExtensions(WebKitWebContext* context, gpointer) {
  const std::string json = runtimeInitJson();
  const std::string& origin = origin::appOrigin();
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new("(ss)", json.c_str(), origin.c_str()));
}

}  // namespace

WebKitWebContext* sharedWebContext() {
  auto& state = shared();
  if (state.context) return state.context.get();
  state.context = glib::ObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  const std::string directory = extensionDirectory();
  webkit_web_context_set_web_process_extensions_directory(state.context.get(), directory.c_str());
  // Without this the page's navigator.language is the locale's name, "C" under
  // the C locale, which is no language tag.
  const std::vector<std::string> languages = webview::preferredLanguagesFromEnvironment();
  std::vector<const char*> names;
  for (const std::string& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_preferred_languages(state.context.get(), names.data());
  g_signal_connect(state.context.get(), "initialize-web-process-extensions",
                   G_CALLBACK(onInitializeExtensions), nullptr);
  return state.context.get();
}

void setRuntimeServices(Json servicesTable) {
  shared().services = std::move(servicesTable);
}

}  // namespace cabinet::bridge
