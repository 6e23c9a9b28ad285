#pragma once

#include <webkit/webkit.h>

#include "cabinet/base/object_ptr.h"
#include "cabinet/bridge/service_host.h"

namespace cabinet::webview {

// A network session keeping the page's website data (cookies, localStorage,
// IndexedDB) in WebKit/Data/ and its HTTP cache in WebKit/Cache/ of the
// storage container, so that it survives a restart. Both folders are made
// private to the user and the cookie jar is created 0600.
glib::ObjectPtr<WebKitNetworkSession> createNetworkSession(
    const bridge::InstanceConfiguration& configuration);

}  // namespace cabinet::webview
