#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace cabinet::extension {

// Handles the shell's "cabinet.deliver" message: a batch of answers and events
// for one realm, their long strings in memfds. Hands the batch to the realm's
// receiver (or drops it when the realm has gone), then replies so the shell
// can count the bytes as delivered. False for messages of other names.
bool receiveDelivery(WebKitWebPage* page, WebKitUserMessage* message);

}  // namespace cabinet::extension
