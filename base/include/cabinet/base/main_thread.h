#pragma once

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace cabinet::base {

// The process's first thread, the one that runs GTK's main loop: JavaScriptCore
// and WebKit objects (and every GObject they own) live there alone.
inline bool onMainThread() noexcept {
  return gettid() == getpid();
}

// Checked in debug and test builds (CABINET_THREAD_CHECKS): a call into the
// engine from another thread ends the process here, at the caller, instead of
// corrupting the engine's state to crash later somewhere unrelated.
#if !defined(NDEBUG) || defined(CABINET_THREAD_CHECKS)
inline void checkMainThread(const char* where) noexcept {
  if (onMainThread()) return;
  std::fprintf(stderr, "cabinet: %s called off the main thread\n", where);
  std::abort();
}
#else
inline void checkMainThread(const char*) noexcept {}
#endif

// Runs `work` on the main thread: now when called there, else from its loop.
// Not g_main_context_invoke() from another thread: while no loop runs (before
// the first, after the last) that runs the work at once, on the caller's thread.
template <typename Work>
void runOnMainThread(Work work) {
  if (onMainThread()) return work();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), +[](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace cabinet::base
