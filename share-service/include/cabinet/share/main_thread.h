#pragma once

#include <functional>

namespace cabinet::share {

// Runs `task` later on the thread that runs GLib's default main context (the
// main thread), never inline. A task still queued when the context goes away
// is dropped, which drops what it holds.
void postToMainThread(std::function<void()> task);

}  // namespace cabinet::share
