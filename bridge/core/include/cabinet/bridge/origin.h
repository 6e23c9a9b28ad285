#pragma once

#include <string_view>

namespace cabinet::bridge {

// True when `url` belongs to `origin` ("scheme://host:port", as the app's
// origin "http://127.0.0.1:PORT"): the origin followed by the end, '/', '?'
// or '#'. Scheme and host compare without case, as URLs do; user info,
// another port and look-alike hosts do not match.
bool urlHasOrigin(std::string_view url, std::string_view origin) noexcept;

}  // namespace cabinet::bridge
