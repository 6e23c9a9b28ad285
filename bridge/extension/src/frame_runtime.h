#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <memory>
#include <string>

#include "file_route.h"

namespace cabinet::extension {

// What the shell hands every web process: the secret, the handler name, the
// method tables and the app origin, as one JSON object (see the runtime's
// 00-init.js), plus the origin on its own, and the route that answers the
// page's reads of the game's files (null when the shell gave no web root).
struct RuntimeInit {
  std::string json;
  std::string origin;
  std::shared_ptr<const FileRoute> route;
};

// Installs the runtime in `frame` when its document is of the app origin and
// records the frame's new realm; forgets the realms the frame's old document
// had. Tells the shell about the main frame's realm (empty when none).
void installRuntime(const RuntimeInit& init, WebKitScriptWorld* world, WebKitWebPage* page,
                    WebKitFrame* frame);

// The receiver of a live realm of `page`, or null (the realm's page has gone).
JSCValue* findReceiver(std::uint64_t pageId, const std::string& realm);

// Forgets every realm of a page that has gone.
void forgetPage(std::uint64_t pageId);

}  // namespace cabinet::extension
