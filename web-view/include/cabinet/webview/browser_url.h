#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cabinet::webview {

// Longer than any link a game needs, short enough for any browser's command line.
inline constexpr std::size_t kMaxBrowserUrlBytes = 4096;

// The URL the browser is given for `text`, which the page chose: rebuilt from
// the shell's own parse, an http or https URL with a host, printable ASCII
// only (no controls, blanks or line breaks: a browser's command line and the
// log see it as one word), at most kMaxBrowserUrlBytes. Empty when it is none.
std::optional<std::string> browserUrl(std::string_view text);

}  // namespace cabinet::webview
