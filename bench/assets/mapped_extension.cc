// An experiment, loaded only by cabinet-assets-bare: bundle files read inside
// the web process and handed to the page with one copy, no IPC. Gives every
// frame `benchMapFile(path)`, a Uint8Array of the file under the folder passed
// as initialization data; the file is mapped and copied into the array
// (an ArrayBuffer over the mapping itself would be no copy at all, but the
// engine refuses external memory for array buffers).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <string>

namespace {

std::string& root() {
  static std::string folder;
  return folder;
}

JSCValue* throwError(JSCContext* context, const std::string& message) {
  jsc_context_throw(context, message.c_str());
  return jsc_value_new_undefined(context);
}

JSCValue* mapFile(const char* path, gpointer) {
  JSCContext* context = jsc_context_get_current();
  const std::string relative = path ? path : "";
  if (relative.empty() || relative.front() == '/' || relative.find("..") != std::string::npos)
    return throwError(context, "outside the folder: " + relative);
  const int fd = ::open((root() + "/" + relative).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return throwError(context, "cannot open " + relative + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return throwError(context, "cannot stat " + relative);
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  if (size == 0) {
    ::close(fd);
    return array;
  }
  void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (mapping == MAP_FAILED) {
    g_object_unref(array);
    return throwError(context, "cannot map " + relative);
  }
  gsize length = 0;
  void* data = jsc_value_typed_array_get_data(array, &length);
  std::memcpy(data, mapping, length < size ? length : size);
  ::munmap(mapping, size);
  return array;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function = jsc_value_new_function(context, "benchMapFile", G_CALLBACK(mapFile), nullptr,
                                              nullptr, JSC_TYPE_VALUE, 1, G_TYPE_STRING);
  jsc_context_set_value(context, "benchMapFile", function);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension*, const GVariant* userData) {
  auto* data = const_cast<GVariant*>(userData);
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return;
  root() = g_variant_get_string(data, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
