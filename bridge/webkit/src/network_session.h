#pragma once

#include <webkit/webkit.h>

#include "cabinet/bridge/service_host.h"
#include "cabinet/glib/object_ptr.h"

namespace cabinet::bridge {

// A network session keeping the page's website data (cookies, localStorage,
// IndexedDB, the HTTP cache) under Library/WebKit/ of the storage container,
// so that it survives a restart.
glib::ObjectPtr<WebKitNetworkSession> createNetworkSession(
    const InstanceConfiguration& configuration);

}  // namespace cabinet::bridge
