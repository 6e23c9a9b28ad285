#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace cabinet::glib {

// Work the default main context runs once, later; the handle owns it: when
// the handle goes, so does the work, run or not. Whoever holds the handle may
// let the work point at itself. Made and dropped on the main thread.
class Source {
 public:
  Source() = default;
  // On a later turn of the loop.
  static Source idle(std::function<void()> work, int priority = G_PRIORITY_DEFAULT) {
    return Source(g_idle_source_new(), std::move(work), priority);
  }
  // Once `delay` has passed.
  static Source after(std::chrono::milliseconds delay, std::function<void()> work) {
    return Source(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(work),
                  G_PRIORITY_DEFAULT);
  }

  Source(Source&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  Source& operator=(Source&& other) noexcept {
    if (this != &other) {
      reset();
      source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() { reset(); }

  // The work has neither run nor been dropped yet.
  bool pending() const noexcept { return source_ && !g_source_is_destroyed(source_); }
  // Drops the work if it has not run.
  void reset() noexcept {
    if (!source_) return;
    g_source_destroy(source_);
    g_source_unref(std::exchange(source_, nullptr));
  }

 private:
  Source(GSource* source, std::function<void()> work, int priority) : source_(source) {
    g_source_set_priority(source_, priority);
    g_source_set_callback(
        source_,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source_, nullptr);
  }

  GSource* source_ = nullptr;
};

}  // namespace cabinet::glib
