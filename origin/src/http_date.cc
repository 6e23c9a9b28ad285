/*
 * Formats a time as an HTTP date in GMT and caches it, so repeated calls for one second skip the
 * formatting. The returned view points into the object's own buffer: a call for another second
 * overwrites it.
 */
#include "cabinet/origin/http_date.h"

#include <cstdio>

namespace cabinet::origin {

std::string_view HttpDateClock::at(std::time_t when) {
  // A zero length marks an empty cache, whatever second_ holds.
  if (when != second_ || length_ == 0) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    if (::gmtime_r(&when, &parts) == nullptr || parts.tm_year + 1900 > 9999 ||
        parts.tm_year + 1900 < 0) {
      length_ = 0;
      return {};
    }
    const int written =
        std::snprintf(text_, sizeof text_, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                      kDays[parts.tm_wday], parts.tm_mday, kMonths[parts.tm_mon],
                      parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    length_ = written > 0 ? static_cast<std::size_t>(written) : 0;
    second_ = when;
  }
  return {text_, length_};
}

}  // namespace cabinet::origin
