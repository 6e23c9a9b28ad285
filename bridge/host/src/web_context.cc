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
  std::filesystem::path webRoot;  // canonical; empty: no route in the web process
  bool crossOriginIsolated = false;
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
  const auto& state = shared();
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new("(sssb)", json.c_str(), origin.c_str(), state.webRoot.c_str(),
                             state.crossOriginIsolated));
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

void setGameFolder(const std::filesystem::path& webRoot, bool crossOriginIsolated) {
  auto& state = shared();
  std::error_code error;
  std::filesystem::path root = std::filesystem::canonical(webRoot, error);
  if (error || state.webRoot == root) return;
  // One folder per shell: a second one would widen what every web process reads.
  if (!state.webRoot.empty()) return;
  state.webRoot = std::move(root);
  state.crossOriginIsolated = crossOriginIsolated;
  webkit_web_context_add_path_to_sandbox(sharedWebContext(), state.webRoot.c_str(), TRUE);
}

void setRuntimeServices(Json servicesTable) {
  shared().services = std::move(servicesTable);
}

}  // namespace cabinet::bridge
