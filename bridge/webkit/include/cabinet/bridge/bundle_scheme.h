#pragma once

#include <webkit/webkit.h>

#include <filesystem>

namespace cabinet::bridge {

// Serves the files of `webRoot` at cabinet://app/ on `context`: a secure,
// CORS-enabled scheme, so fetch(), ES modules and streaming WebAssembly
// compilation work from it. Requests that would leave the root, and other
// hosts than "app", get 404. Main thread.
void registerBundleScheme(WebKitWebContext* context, const std::filesystem::path& webRoot);

}  // namespace cabinet::bridge
