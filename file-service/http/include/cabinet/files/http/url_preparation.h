#pragma once

#include <string>
#include <string_view>

namespace cabinet::files::http {

// Makes a page-given address sendable: a string that holds valid escapes (or a
// "%" that begins none, or escapes that decode to no UTF-8) is taken as already
// encoded and kept; a string without any escape has every character outside
// those a query may carry unescaped percent-encoded as UTF-8 bytes.
std::string prepareUrl(std::string_view url);

}  // namespace cabinet::files::http
