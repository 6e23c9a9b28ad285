#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <filesystem>

#include "cabinet/base/object_ptr.h"
#include "cabinet/origin/content_handler.h"

namespace cabinet::extension {

// Answers the page's plain GETs of the game's own files inside the web
// process, by the origin's own content rules and with the origin's headers,
// so the page sees what the HTTP origin would send without the trip through
// the engine's network process. What it cannot answer exactly it leaves to
// the origin. Main thread of the web process.
class FileRoute {
 public:
  FileRoute(const std::filesystem::path& webRoot, bool crossOriginIsolated);

  // `native.readFile(path, query)` for the runtime: the URL path as the page's
  // URL has it (percent-encoded) and its query without "?". Answers
  // {status, statusText, headers: {name: value}, body: Uint8Array}, or
  // undefined for a request the origin must answer.
  glib::ObjectPtr<JSCValue> makeFunction(JSCContext* context) const;

  JSCValue* answer(JSCContext* context, const char* path, const char* query) const;

  // Whether this process sees the game's folder at all: where it does not
  // (its sandbox holds no such path), every file would seem missing, so the
  // route stays out of the way and the origin answers everything.
  bool seesFolder() const { return !handler_.root().empty(); }

 private:
  origin::ContentHandler handler_;
};

}  // namespace cabinet::extension
