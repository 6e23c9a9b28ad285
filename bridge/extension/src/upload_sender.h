#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <cstdint>

#include "cabinet/base/object_ptr.h"

namespace cabinet::extension {

// The extension the sender finds its pages through; set once at start.
void setUploadExtension(WebKitWebProcessExtension* extension);

// The runtime's `native.upload(text, strings, onRefused)` for a frame of page
// `pageId`: sends the call's JSON text to the shell as a "cabinet.call" user
// message, its long strings in one memfd beside it, so they are neither
// escaped into JSON nor parsed out of it. Returns false when nothing was sent
// (the runtime then posts the call as usual); `onRefused(message)` is called
// when the shell refuses the call.
glib::ObjectPtr<JSCValue> makeUploadFunction(JSCContext* context, std::uint64_t pageId);

}  // namespace cabinet::extension
