#pragma once

#include <string_view>

namespace cabinet::files::http {

// What may stand in a request's head without changing where its lines end:
// the method and field names are HTTP tokens (RFC 9110 "tchar"s, at least
// one), a field value holds no CR, LF or NUL. Anything else would let a page
// write request lines of its own, or be cut short by libcurl's C strings.
bool isHttpToken(std::string_view text);
bool isSafeFieldValue(std::string_view text);

}  // namespace cabinet::files::http
