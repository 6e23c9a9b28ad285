// A bare WebKitGTK program, the yardstick for the bridge: one window, one web
// view loading a page from disk, one script message handler with reply.
//   bare-webkit PAGE_DIR | http://URL
// The page posts JSON text to "bare":
//   {"op":"echo", ...}        answered with {"options": <the message>} as JSON text
//   {"op":"text", "length"}   answered at once; then a string of that many
//                             characters is evaluated into window.__receive(...)
//   {"op":"memory"}           answered with {"shellHwmKiB", "shellRssKiB", "webHwmKiB"}
//   {"op":"mode"}             answered with {"mode": $CABINET_BENCH_MODE}
//   {"op":"print", "line"}    the line goes to standard output
//   {"op":"quit"}             the program ends
// Any other text is an upload, answered with {"length": its UTF-8 bytes}.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cabinet/bridge/json.h"
#include "process_memory.h"

namespace {

using cabinet::bridge::Json;

GMainLoop* loop = nullptr;
WebKitWebView* view = nullptr;

// The same text the probe service makes, made the same way.
std::string letters(std::size_t size) {
  std::string text(size, 'a');
  const std::size_t seed = std::min<std::size_t>(size, 26);
  for (std::size_t i = 0; i < seed; ++i) text[i] = static_cast<char>('a' + i);
  for (std::size_t filled = seed; filled < size;) {
    const std::size_t copy = std::min(filled - filled % 26, size - filled);
    std::memcpy(text.data() + filled, text.data(), copy);
    filled += copy;
  }
  return text;
}

void replyText(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer) {
  char* text = jsc_value_to_string(value);
  JSCContext* context = jsc_value_get_context(value);
  if (text[0] != '{') {
    replyText(reply, context, Json{{"length", std::strlen(text)}}.dump());
    g_free(text);
    return TRUE;
  }
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  const std::string op = message.value("op", "");
  if (op == "echo") {
    replyText(reply, context, Json{{"options", message}}.dump());
  } else if (op == "text") {
    replyText(reply, context, "");
    const auto length = message.value("length", std::size_t{0});
    std::string data = letters(length);
    std::string script = "window.__receive(" + Json(std::move(data)).dump() + ")";
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  } else if (op == "memory") {
    replyText(reply, context, cabinet::bench::memoryReport().dump());
  } else if (op == "mode") {
    const char* mode = std::getenv("CABINET_BENCH_MODE");
    replyText(reply, context, Json{{"mode", mode ? mode : ""}}.dump());
  } else if (op == "print") {
    replyText(reply, context, "");
    std::printf("%s\n", message.value("line", "").c_str());
    std::fflush(stdout);
  } else {
    replyText(reply, context, "");
    if (op == "quit") g_main_loop_quit(loop);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE_DIR | http://URL\n", argv[0]);
    return 2;
  }
  gtk_init();
  loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(onMessage),
                   nullptr);
  view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  gtk_window_present(GTK_WINDOW(window));
  if (g_str_has_prefix(argv[1], "http://")) {
    // A page its server serves (cross-origin isolated, say), as the shell's is.
    webkit_web_view_load_uri(view, argv[1]);
  } else {
    char* path = g_canonicalize_filename(argv[1], nullptr);
    std::string index = std::string(path) + "/index.html";
    g_free(path);
    char* uri = g_filename_to_uri(index.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
  }
  g_main_loop_run(loop);
  gtk_window_destroy(GTK_WINDOW(window));
  g_object_unref(manager);
  return 0;
}
