#include "cabinet/share/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace cabinet::share {
namespace {

gboolean runTask(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  // Nothing may unwind into GLib.
  try {
    (*task)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[Share] main-thread task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[Share] main-thread task failed\n");
  }
  return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void postToMainThread(std::function<void()> task) {
  // An idle source rather than g_main_context_invoke, which would run inline
  // when called on the main thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runTask, new std::function<void()>(std::move(task)), dropTask);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace cabinet::share
