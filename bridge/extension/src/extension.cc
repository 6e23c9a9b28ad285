// The web-process extension: WebKit loads it in every web process of the
// shell. It installs the page runtime in frames of the app origin, before page
// scripts run, and passes answers and events from the shell to the runtime.
#include <webkit/webkit-web-process-extension.h>

#include "delivery_receiver.h"
#include "frame_runtime.h"
#include "upload_sender.h"

namespace {

using cabinet::extension::RuntimeInit;

// Kept for the web process's life: WebKit calls the entry point once per web
// process and its signals carry no object of ours. One web process serves
// one game's web context, so this is that game's.
RuntimeInit& runtimeInit() {
  static RuntimeInit init;
  return init;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  if (runtimeInit().json.empty()) return;
  cabinet::extension::installRuntime(runtimeInit(), world, page, frame);
}

gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  return cabinet::extension::receiveDelivery(page, message);
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
  const guint64 pageId = webkit_web_page_get_id(page);
  g_object_weak_ref(
      G_OBJECT(page),
      +[](gpointer data, GObject*) {
        cabinet::extension::forgetPage(static_cast<guint64>(reinterpret_cast<guintptr>(data)));
      },
      reinterpret_cast<gpointer>(static_cast<guintptr>(pageId)));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData) {
  // (sssb): the runtime's init object as JSON text, the app origin, the web
  // root (empty: none) and whether the origin's answers carry COOP/COEP.
  auto* data = const_cast<GVariant*>(userData);
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(sssb)"))) {
    g_printerr("[Cabinet] web-process extension started without its set-up; no bridge\n");
    return;
  }
  const char* json = nullptr;
  const char* origin = nullptr;
  const char* webRoot = nullptr;
  gboolean isolated = FALSE;
  g_variant_get(data, "(&s&s&sb)", &json, &origin, &webRoot, &isolated);
  runtimeInit() = RuntimeInit{json, origin, nullptr};
  if (*webRoot != '\0')
    runtimeInit().route = std::make_shared<cabinet::extension::FileRoute>(webRoot, isolated);
  cabinet::extension::setUploadExtension(extension);
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
