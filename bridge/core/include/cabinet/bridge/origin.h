#pragma once

#include <string_view>

namespace cabinet::bridge {

// True when `url` belongs to `origin` ("scheme://host", lower case, no port):
// the origin followed by the end, '/', '?' or '#'. Scheme and host compare
// case-insensitively; user info, ports and look-alike hosts do not match.
bool urlHasOrigin(std::string_view url, std::string_view origin) noexcept;

}  // namespace cabinet::bridge
