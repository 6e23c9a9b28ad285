/*
 * Turns a path into a file URL through GLib, falling back to the plain, unescaped path when
 * g_filename_to_uri returns null.
 */
#include "file_uri.h"

#include <glib.h>

#include "cabinet/base/object_ptr.h"

namespace cabinet::files::detail {

std::string fileUri(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  glib::CharPtr uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : "file://" + absolute.string();
}

}  // namespace cabinet::files::detail
