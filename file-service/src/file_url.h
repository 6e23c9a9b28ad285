#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cabinet::files {

// Conversions between file-system paths and URL texts, done by GLib's URI code.

// "file:///" + the absolute path, percent-encoded where a URL path needs it (a
// trailing "/" kept). Nothing for a relative path.
std::optional<std::string> fileUrlOfPath(const std::string& absolutePath);

// The text of `text` as a URL with a scheme, normalised; nothing when it is not
// such a URL, or its normal form has no text.
std::optional<std::string> parseUrlWithScheme(std::string_view text);

// The length of the scheme the text starts with ("file" in "file:///a").
std::optional<std::size_t> schemeLength(const std::string& text);

// The URL's path with percent-escapes decoded and no trailing "/" (except for
// "/" itself); empty when the text is no URL.
std::string decodedPathOfUrl(const std::string& urlText);

}  // namespace cabinet::files
