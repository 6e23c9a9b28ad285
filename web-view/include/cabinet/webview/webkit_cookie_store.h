#pragma once

#include <webkit/webkit.h>

#include <memory>

#include "cabinet/bridge/service_host.h"

namespace cabinet::webview {

// The cookie store of a network session. Cookies may be stored from any
// thread; they reach the session's cookie manager on the main thread.
std::shared_ptr<bridge::CookieStore> makeWebKitCookieStore(WebKitNetworkSession* session);

}  // namespace cabinet::webview
