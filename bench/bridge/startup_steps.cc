/*
 * Prints a timestamped line as the process reaches points of its start, without changes to the
 * code that reaches them. GObject emission hooks, installed per signal rather than per instance,
 * catch the GTK and WebKit steps, so they can be set before any widget exists. The server step
 * comes from a listen() defined here, which stands in for the C library's and forwards to it.
 */
#include "startup_steps.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace cabinet::bench {

void printStep(const char* name) {
  std::printf("BENCH step %s %lld\n", name, static_cast<long long>(g_get_real_time() / 1000));
  // Flushed at once, since stdout into a pipe is block buffered and a reader would get the line
  // late.
  std::fflush(stdout);
}

namespace {

// An emission hook that prints `name` on the first emission only.
gboolean once(GSignalInvocationHint*, guint, const GValue*, gpointer name) {
  printStep(static_cast<const char*>(name));
  return FALSE;
}

// Returning TRUE keeps the hook installed, so later emissions print too.
gboolean everyTime(GSignalInvocationHint*, guint, const GValue*, gpointer name) {
  printStep(static_cast<const char*>(name));
  return TRUE;
}

// The hook sees the realize of all widgets, windows included; it stays until the first web view
// comes by, then removes itself.
gboolean onRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 1 || !WEBKIT_IS_WEB_VIEW(g_value_get_object(&values[0]))) return TRUE;
  printStep("view");
  return FALSE;
}

// values[0] is the web view and values[1] the load event; earlier events such as "started" leave
// the hook in place.
gboolean onLoadChanged(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2 || g_value_get_enum(&values[1]) != WEBKIT_LOAD_COMMITTED) return TRUE;
  printStep("committed");
  return FALSE;
}

void hook(GType type, const char* signal, const char* detail, GSignalEmissionHook function,
          const char* name) {
  const guint id = g_signal_lookup(signal, type);
  // An unknown signal has id 0; its step is then left out of the output.
  if (id == 0) return;
  // GLib keeps the name pointer itself, so callers pass string literals, which live as long as the
  // process.
  g_signal_add_emission_hook(id, detail ? g_quark_from_static_string(detail) : 0, function,
                             const_cast<char*>(name), nullptr);
}

}  // namespace

void watchStartupSteps() {
  printStep("main");
  // The classes are made here so that their signals exist before the shell
  // creates the first instance.
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT);
  g_type_class_ref(GDK_TYPE_DISPLAY_MANAGER);
  hook(GDK_TYPE_DISPLAY_MANAGER, "display-opened", nullptr, once, "gtk");
  hook(GTK_TYPE_WIDGET, "realize", nullptr, onRealize, nullptr);
  hook(WEBKIT_TYPE_WEB_CONTEXT, "initialize-web-process-extensions", nullptr, everyTime,
       "web-process");
  hook(WEBKIT_TYPE_WEB_VIEW, "load-changed", nullptr, onLoadChanged, nullptr);
}

}  // namespace cabinet::bench

// The game's server is the shell's only listening IPv4 socket: its first
// listen() marks the server bound.
extern "C" int listen(int fd, int backlog) noexcept {
  using Listen = int (*)(int, int);
  // RTLD_NEXT finds the definition after this one in the search order; a plain call to listen()
  // would recurse.
  static const auto real = reinterpret_cast<Listen>(dlsym(RTLD_NEXT, "listen"));
  const int result = real(fd, backlog);
  static bool seen = false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // Failed calls and sockets of other families, such as Unix ones, pass through without using up
  // the single print.
  if (result == 0 && !seen &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      address.ss_family == AF_INET) {
    seen = true;
    cabinet::bench::printStep("server");
  }
  return result;
}
