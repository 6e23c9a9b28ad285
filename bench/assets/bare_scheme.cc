// The yardstick for asset loading: a bare WebKitGTK program serving a folder
// through a custom URI scheme the usual way, a GFileInputStream from
// g_file_read handed to webkit_uri_scheme_request_finish with the file's size.
//   cabinet-assets-bare PAGE_DIR [EXTENSION_DIR]
// The page loads from bench://app/index.html. It posts strings to "bare": a
// line to print on standard output, or "quit".
// With EXTENSION_DIR the web process also loads the shared objects there,
// given PAGE_DIR as initialization data and read access to it in the sandbox
// (the mapped-file experiment of bench/assets/run).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "cabinet/base/object_ptr.h"

namespace {

using cabinet::glib::CharPtr;
using cabinet::glib::ErrorPtr;
using cabinet::glib::ObjectPtr;

GMainLoop* loop = nullptr;
std::string root;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

const char* mimeType(std::string_view path) {
  if (endsWith(path, ".html")) return "text/html";
  if (endsWith(path, ".js")) return "text/javascript";
  return "application/octet-stream";
}

void fail(WebKitURISchemeRequest* request, const char* why) {
  ErrorPtr error;
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path.front() != '/' || path.find("..") != std::string_view::npos) {
    fail(request, "outside the folder");
    return;
  }
  auto file = ObjectPtr<GFile>::adopt(g_file_new_for_path((root + std::string(path)).c_str()));
  ErrorPtr error;
  auto stream = ObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, error.out()));
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto info = ObjectPtr<GFileInfo>::adopt(g_file_input_stream_query_info(
      stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, error.out()));
  if (!info) {
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream.get()),
                                   g_file_info_get_size(info.get()), mimeType(path));
}

void onMessage(WebKitUserContentManager*, JSCValue* value, gpointer) {
  CharPtr text(jsc_value_to_string(value));
  if (std::string_view(text.get()) == "quit") {
    g_main_loop_quit(loop);
    return;
  }
  std::printf("%s\n", text.get());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE_DIR [EXTENSION_DIR]\n", argv[0]);
    return 2;
  }
  CharPtr canonical(g_canonicalize_filename(argv[1], nullptr));
  root = canonical.get();
  gtk_init();
  loop = g_main_loop_new(nullptr, FALSE);

  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc > 2) {
    webkit_web_context_set_web_process_extensions_directory(context, argv[2]);
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new_string(root.c_str()));
    webkit_web_context_add_path_to_sandbox(context, root.c_str(), TRUE);
  }
  webkit_web_context_register_uri_scheme(context, "bench", onSchemeRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  auto manager = ObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler(manager.get(), "bare", nullptr);
  g_signal_connect(manager.get(), "script-message-received::bare", G_CALLBACK(onMessage), nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager.get(), nullptr));
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(view, "bench://app/index.html");
  g_main_loop_run(loop);
  gtk_window_destroy(GTK_WINDOW(window));
  g_main_loop_unref(loop);
  return 0;
}
