/*
 * Tells whether a URL belongs to an origin, ignoring case in the prefix.
 */
#include "cabinet/bridge/origin.h"

#include "cabinet/base/text.h"

namespace cabinet::bridge {

bool urlHasOrigin(std::string_view url, std::string_view origin) noexcept {
  if (origin.empty() || !base::startsWithIgnoringCase(url, origin)) return false;
  if (url.size() == origin.size()) return true;
  // A longer host name or a port after the prefix means another origin.
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace cabinet::bridge
