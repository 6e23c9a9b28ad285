#include "frame_runtime.h"

#include <unistd.h>

#include <map>
#include <string>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/object_ptr.h"
#include "cabinet/base/text.h"
#include "cabinet/bridge/origin.h"
#include "cabinet_runtime_body.h"
#include "upload_sender.h"

namespace cabinet::extension {
namespace {

using glib::ObjectPtr;

struct Realm {
  std::uint64_t frameId = 0;
  ObjectPtr<JSCValue> receiver;
};

// page id -> realm -> receiver. The web process runs pages on its main thread only.
// The web process's (see runtimeInit in extension.cc): WebKit's signals
// carry no object to hold it.
std::map<std::uint64_t, std::map<std::string, Realm>>& realms() {
  static std::map<std::uint64_t, std::map<std::string, Realm>> table;
  return table;
}

std::string newRealmId() {
  char text[40];
  g_snprintf(text, sizeof text, "%08x%08x-%d", g_random_int(), g_random_int(),
             static_cast<int>(getpid()));
  return text;
}

void writeLine(const char* text) {
  // One message, its own line breaks marked and its controls escaped: it
  // cannot pass for a line of the shell's.
  std::string line = base::logSafeLines(text ? text : "");
  line += '\n';
  // A console line that cannot be written is lost; the page goes on.
  static_cast<void>(base::writeAll(STDOUT_FILENO, line));
}

void reportException(JSCContext* context, const char* what) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception) return;
  glib::CharPtr report(jsc_exception_report(exception));
  // The report quotes the page's own words: its line breaks marked too.
  g_printerr("[Cabinet] %s: %s\n", what, base::logSafeLines(report ? report.get() : "").c_str());
  jsc_context_clear_exception(context);
}

// A sandboxed frame loaded from the app's own URL has an opaque origin: its
// URL alone does not make it the app. No page script has run yet, so the
// document's origin can be asked directly.
bool documentHasOrigin(JSCContext* context, const std::string& origin) {
  auto value = ObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, "self.origin", -1));
  jsc_context_clear_exception(context);
  if (!value || !jsc_value_is_string(value.get())) return false;
  glib::CharPtr text(jsc_value_to_string(value.get()));
  return text && origin == text.get();
}

// The shell accepts calls of the realms announced here only: a realm a page
// makes up is refused.
void announceRealm(WebKitWebPage* page, const std::string& realm, bool mainFrame,
                   std::uint64_t frameId) {
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new("cabinet.realm", g_variant_new("(sbt)", realm.c_str(), mainFrame,
                                                             static_cast<guint64>(frameId))),
      nullptr, nullptr, nullptr);
}

}  // namespace

void installRuntime(const RuntimeInit& init, WebKitScriptWorld* world, WebKitWebPage* page,
                    WebKitFrame* frame) {
  const std::uint64_t pageId = webkit_web_page_get_id(page);
  const std::uint64_t frameId = webkit_frame_get_id(frame);
  const bool mainFrame = webkit_frame_is_main_frame(frame);
  const char* uri = webkit_frame_get_uri(frame);
  // A main frame sent to about:blank or about:srcdoc is brought back by the
  // shell, often to the very page it left (back-forward cache): that page's
  // realms stay until a document of its own replaces it.
  if (mainFrame && uri != nullptr && g_str_has_prefix(uri, "about:")) return;
  auto& pageRealms = realms()[pageId];
  // A frame without the runtime is announced when the shell must end a realm
  // for it: always for the main frame, for a frame whose old document had one.
  bool announceNone = mainFrame;
  if (mainFrame) {
    pageRealms.clear();  // a new main document ends every frame of the old one
  } else {
    announceNone = std::erase_if(pageRealms, [frameId](const auto& entry) {
                     return entry.second.frameId == frameId;
                   }) > 0;
  }

  if (uri == nullptr || !bridge::urlHasOrigin(uri, init.origin)) {
    if (announceNone) announceRealm(page, "", mainFrame, frameId);
    return;
  }

  auto context =
      ObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!documentHasOrigin(context.get(), init.origin)) {
    if (announceNone) announceRealm(page, "", mainFrame, frameId);
    return;
  }
  std::string source = "(function (init, native) {\n";
  source.append(kRuntimeBody, kRuntimeBodyLength);
  source += "\n})";
  auto function = ObjectPtr<JSCValue>::adopt(jsc_context_evaluate_with_source_uri(
      context.get(), source.data(), static_cast<gssize>(source.size()), "cabinet-runtime.js", 0));
  reportException(context.get(), "runtime did not compile");
  if (!function || !jsc_value_is_function(function.get())) return;

  const std::string realm = newRealmId();
  auto initValue =
      ObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context.get(), init.json.c_str()));
  if (!initValue || !jsc_value_is_object(initValue.get())) return;
  auto realmValue = ObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), realm.c_str()));
  auto mainValue = ObjectPtr<JSCValue>::adopt(jsc_value_new_boolean(context.get(), mainFrame));
  jsc_value_object_set_property(initValue.get(), "realm", realmValue.get());
  jsc_value_object_set_property(initValue.get(), "mainFrame", mainValue.get());

  auto native = ObjectPtr<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
  auto print = ObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context.get(), "print", G_CALLBACK(+[](const char* text, gpointer) { writeLine(text); }),
      nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING));
  jsc_value_object_set_property(native.get(), "print", print.get());
  auto upload = makeUploadFunction(context.get(), pageId);
  jsc_value_object_set_property(native.get(), "upload", upload.get());
  if (init.route && init.route->seesFolder()) {
    init.route->install(context.get(), native.get());
  }

  auto receiver = ObjectPtr<JSCValue>::adopt(jsc_value_function_call(
      function.get(), JSC_TYPE_VALUE, initValue.get(), JSC_TYPE_VALUE, native.get(), G_TYPE_NONE));
  reportException(context.get(), "runtime failed to start");
  if (!receiver || !jsc_value_is_function(receiver.get())) return;

  pageRealms[realm] = Realm{frameId, std::move(receiver)};
  announceRealm(page, realm, mainFrame, frameId);
}

JSCValue* findReceiver(std::uint64_t pageId, const std::string& realm) {
  auto page = realms().find(pageId);
  if (page == realms().end()) return nullptr;
  auto entry = page->second.find(realm);
  return entry == page->second.end() ? nullptr : entry->second.receiver.get();
}

void forgetPage(std::uint64_t pageId) {
  realms().erase(pageId);
}

}  // namespace cabinet::extension
