/*
 * Copies a call's strings end to end into one memfd and sends it, with the JSON text and the byte
 * lengths, to the shell as a user message. The function given to the page returns false when
 * anything fails before sending; later failures arrive in onShellAnswer, which calls the page's
 * refusal callback. The functions of all pages share one extension pointer, and until it is set
 * every upload returns false.
 */
#include "upload_sender.h"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/unique_fd.h"

namespace cabinet::extension {
namespace {

using glib::ObjectPtr;
using Bytes = glib::Handle<GBytes, g_bytes_unref>;

WebKitWebProcessExtension* uploadExtension = nullptr;

// Travels through the send call as a raw pointer; onShellAnswer takes it back into a unique_ptr,
// so every return there frees it.
struct PendingUpload {
  ObjectPtr<JSCValue> onRefused;
};

void onShellAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingUpload> pending(static_cast<PendingUpload*>(data));
  glib::ErrorPtr error;
  auto reply = ObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, error.out()));
  // Stays null when the shell accepted. Otherwise it borrows its text from `error` or `reply`,
  // which both live until the callback has run.
  const char* refusal = nullptr;
  if (!reply) {
    refusal = error ? error->message : "The call did not reach the shell.";
  } else if (g_strcmp0(webkit_user_message_get_name(reply.get()), "cabinet.refused") == 0) {
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    refusal = "The message was refused.";
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
      g_variant_get(parameters, "(&s)", &refusal);
  }
  if (refusal == nullptr || !jsc_value_is_function(pending->onRefused.get())) return;
  auto ignored = ObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(pending->onRefused.get(), G_TYPE_STRING, refusal, G_TYPE_NONE));
  // An exception thrown by the callback must not stay pending in the page's context.
  jsc_context_clear_exception(jsc_value_get_context(pending->onRefused.get()));
}

gboolean upload(const char* text, JSCValue* strings, JSCValue* onRefused, gpointer data) {
  const auto pageId = static_cast<std::uint64_t>(reinterpret_cast<guintptr>(data));
  WebKitWebPage* page =
      uploadExtension ? webkit_web_process_extension_get_page(uploadExtension, pageId) : nullptr;
  if (page == nullptr || text == nullptr || !jsc_value_is_array(strings)) return FALSE;
  auto lengthValue = ObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(strings, "length"));
  const gint32 count = jsc_value_to_int32(lengthValue.get());
  if (count <= 0) return FALSE;

  base::UniqueFd fd(memfd_create("cabinet-call", MFD_CLOEXEC));
  if (!fd) return FALSE;
  GVariantBuilder lengths;
  g_variant_builder_init(&lengths, G_VARIANT_TYPE("at"));
  // The strings "ab" and "cde" become the file content "abcde" and the lengths 2, 3. Lengths count
  // UTF-8 bytes, not characters, so "é" counts as 2.
  for (gint32 i = 0; i < count; ++i) {
    auto value = ObjectPtr<JSCValue>::adopt(
        jsc_value_object_get_property_at_index(strings, static_cast<guint>(i)));
    Bytes bytes(jsc_value_is_string(value.get()) ? jsc_value_to_string_as_bytes(value.get())
                                                 : nullptr);
    gsize size = 0;
    const auto* begin =
        bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    if (!bytes || !base::writeAll(fd.get(), std::string_view(begin, size)).ok()) {
      // Until g_variant_new consumes the builder, each early return has to clear it.
      g_variant_builder_clear(&lengths);
      return FALSE;
    }
    g_variant_builder_add(&lengths, "t", static_cast<guint64>(size));
  }
  auto fds = ObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
  // The list keeps its own duplicate of the descriptor, so `fd` can close ours on return.
  if (g_unix_fd_list_append(fds.get(), fd.get(), nullptr) < 0) {
    g_variant_builder_clear(&lengths);
    return FALSE;
  }
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      "cabinet.call", g_variant_new("(sat)", text, &lengths), fds.get());
  webkit_web_page_send_message_to_view(page, message, nullptr, onShellAnswer,
                                       new PendingUpload{ObjectPtr<JSCValue>::ref(onRefused)});
  return TRUE;
}

}  // namespace

void setUploadExtension(WebKitWebProcessExtension* extension) {
  uploadExtension = extension;
}

// The page id itself is packed into the user-data pointer, so there is nothing to free, and a page
// that has gone is noticed by the lookup at call time.
ObjectPtr<JSCValue> makeUploadFunction(JSCContext* context, std::uint64_t pageId) {
  return ObjectPtr<JSCValue>::adopt(
      jsc_value_new_function(context, "upload", G_CALLBACK(upload),
                             reinterpret_cast<gpointer>(static_cast<guintptr>(pageId)), nullptr,
                             G_TYPE_BOOLEAN, 3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
}

}  // namespace cabinet::extension
