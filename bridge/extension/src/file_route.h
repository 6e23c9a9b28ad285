#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <filesystem>
#include <span>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/origin/content_handler.h"
#include "open_bodies.h"

namespace cabinet::extension {

// Answers the page's plain GETs of the game's own files inside the web
// process, by the origin's own content rules and with the origin's headers,
// so the page sees what the HTTP origin would send without the trip through
// the engine's network process. What it cannot answer exactly it leaves to
// the origin. Main thread of the web process.
class FileRoute {
 public:
  FileRoute(const std::filesystem::path& webRoot, bool crossOriginIsolated);

  // Puts the runtime's functions on `native`. The bytes go through one
  // scratch Uint8Array of 1 MiB made here, `native.scratch`, which the page
  // never sees (the engine pins any buffer this API reaches: it could not be
  // transferred): the runtime copies them into buffers the engine makes.
  //   readFile(path, query): the URL path as the page's URL has it
  //     (percent-encoded) and its query without "?". Answers {head: {status,
  //     statusText, headers: {name: value}}, length, filled, body}: a body
  //     that fits is in scratch[0, filled) and `body` is 0, else `body` names
  //     an open body; length -1 when known only once decoded. Undefined for
  //     a request the origin must answer.
  //   readBody(body, limit): the next bytes (up to limit) into scratch, their count, 0
  //     at the end, -1 when the file cannot be read; the body is closed then.
  //   closeBody(body): for a body the page leaves unread.
  void install(JSCContext* context, JSCValue* native) const;

  // Whether this process sees the game's folder at all: where it does not
  // (its sandbox holds no such path), every file would seem missing, so the
  // route stays out of the way and the origin answers everything.
  bool seesFolder() const { return !handler_.root().empty(); }

 private:
  JSCValue* answer(JSCContext* context, const char* path, const char* query,
                   std::span<unsigned char> scratch) const;
  double readBody(double id, std::span<unsigned char> scratch) const;
  void closeBody(double id) const;
  std::string headJson(const origin::ContentResponse& response) const;

  origin::ContentHandler handler_;
  mutable OpenBodies bodies_;  // the main thread's only
};

}  // namespace cabinet::extension
