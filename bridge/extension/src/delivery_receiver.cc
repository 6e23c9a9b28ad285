/*
 * Turns one "cabinet.deliver" user message into a single call on the receiver of the realm it
 * names. The message carries the realm, the items as text and, for each item, the byte lengths of
 * its long strings, whose bytes lie end to end in one memfd per item. The strings are all built
 * before the receiver is called, so a batch that fails on the way is dropped whole, not handed
 * over in part. The reply is sent after that call returns.
 */
#include "delivery_receiver.h"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/base/text.h"
#include "frame_runtime.h"

namespace cabinet::extension {
namespace {

using glib::ObjectPtr;
using Bytes = glib::Handle<GBytes, g_bytes_unref>;

struct Mapping {
  void* address;
  std::size_t size;
};

// The long strings of one item, read straight from the mapped memfd: no copy
// on this side before the engine makes its strings.
ObjectPtr<JSCValue> readBodies(JSCContext* context, int fd, GVariant* lengths) {
  auto array = ObjectPtr<JSCValue>::adopt(jsc_value_new_array(context, G_TYPE_NONE));
  gsize count = 0;
  const auto* sizes =
      static_cast<const guint64*>(g_variant_get_fixed_array(lengths, &count, sizeof(guint64)));
  std::size_t total = 0;
  for (gsize i = 0; i < count; ++i) total += sizes[i];
  if (total == 0) return array;
  // mmap refuses a zero length, hence the return above. The mapping stays valid after the caller
  // closes fd.
  void* address = mmap(nullptr, total, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) return nullptr;
  auto* mapping = new Mapping{address, total};
  // Each piece below holds a reference to these bytes, so the munmap runs only when the last piece
  // is released, which may be after this function returns.
  Bytes whole(g_bytes_new_with_free_func(
      address, total,
      +[](gpointer data) {
        auto* m = static_cast<Mapping*>(data);
        munmap(m->address, m->size);
        delete m;
      },
      mapping));
  std::size_t offset = 0;
  for (gsize i = 0; i < count; ++i) {
    // Lengths 5 and 3 give pieces at offsets 0 and 5 of an 8-byte mapping.
    Bytes piece(g_bytes_new_from_bytes(whole.get(), offset, sizes[i]));
    offset += sizes[i];
    auto text = ObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, piece.get()));
    jsc_value_object_set_property_at_index(array.get(), static_cast<guint>(i), text.get());
  }
  return array;
}

void hand(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssaat)"))) return;
  const char* realm = nullptr;
  const char* items = nullptr;
  GVariant* lengthsPerItem = nullptr;
  // The & strings are borrowed from the message's parameters; the @ child is a new reference,
  // which lengthsOwner releases.
  g_variant_get(parameters, "(&s&s@aat)", &realm, &items, &lengthsPerItem);
  glib::Handle<GVariant, g_variant_unref> lengthsOwner(lengthsPerItem);

  JSCValue* receiver = findReceiver(webkit_web_page_get_id(page), realm);
  if (receiver == nullptr) return;  // the page of that realm has gone
  JSCContext* context = jsc_value_get_context(receiver);

  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  int nextFd = 0;
  auto bodies = ObjectPtr<JSCValue>::adopt(jsc_value_new_array(context, G_TYPE_NONE));
  const gsize itemCount = g_variant_n_children(lengthsPerItem);
  for (gsize i = 0; i < itemCount; ++i) {
    glib::Handle<GVariant, g_variant_unref> lengths(g_variant_get_child_value(lengthsPerItem, i));
    // An item without long strings takes no descriptor, so nextFd can lag behind i: with lengths
    // [[5,3],[],[4]], item 2 uses descriptor 1. Its index in bodies stays unset, which keeps the
    // others aligned with their items.
    if (g_variant_n_children(lengths.get()) == 0) continue;
    if (fds == nullptr || nextFd >= g_unix_fd_list_get_length(fds)) return;
    // The list returns a duplicate, so it is closed here whether or not readBodies succeeds.
    int fd = g_unix_fd_list_get(fds, nextFd++, nullptr);
    if (fd < 0) return;
    auto array = readBodies(context, fd, lengths.get());
    close(fd);
    if (!array) return;
    jsc_value_object_set_property_at_index(bodies.get(), static_cast<guint>(i), array.get());
  }
  auto result = ObjectPtr<JSCValue>::adopt(jsc_value_function_call(
      receiver, G_TYPE_STRING, items, JSC_TYPE_VALUE, bodies.get(), G_TYPE_NONE));
  if (JSCException* exception = jsc_context_get_exception(context)) {
    glib::CharPtr report(jsc_exception_report(exception));
    g_printerr("[Cabinet] page runtime failed on a delivery: %s\n",
               base::logSafeLines(report ? report.get() : "").c_str());
    // An exception left on the context would be reported again after a later delivery.
    jsc_context_clear_exception(context);
  }
}

}  // namespace

bool receiveDelivery(WebKitWebPage* page, WebKitUserMessage* message) {
  if (std::strcmp(webkit_user_message_get_name(message), "cabinet.deliver") != 0) return false;
  hand(page, message);
  // Always answered, delivered or dropped: the shell's flow control counts on it.
  webkit_user_message_send_reply(message, webkit_user_message_new("cabinet.delivered", nullptr));
  return true;
}

}  // namespace cabinet::extension
