#include "cabinet/origin/http_date.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

std::string SharedHttpDateClock::now() const {
  const std::time_t when = std::time(nullptr);
  const unsigned before = version_.load(std::memory_order_acquire);
  // Every read acquires (plain loads on x86), so none moves past the check
  // of the version after them; no fence, which the thread checker cannot see.
  if ((before & 1) == 0 && second_.load(std::memory_order_acquire) == when) {
    char text[kWords * sizeof(std::uint64_t)];
    for (std::size_t i = 0; i < kWords; ++i) {
      const std::uint64_t word = words_[i].load(std::memory_order_acquire);
      std::memcpy(text + i * sizeof word, &word, sizeof word);
    }
    const std::size_t length = length_.load(std::memory_order_acquire);
    if (version_.load(std::memory_order_acquire) == before) return std::string(text, length);
  }
  std::lock_guard lock(mutex_);
  const std::string_view text = clock_.at(when);
  if (second_.load(std::memory_order_relaxed) != when) {
    char padded[kWords * sizeof(std::uint64_t)] = {};
    std::memcpy(padded, text.data(), std::min(text.size(), sizeof padded));
    // Each store releases: a reader that sees one of them sees the odd
    // version too, and tries again.
    version_.fetch_add(1, std::memory_order_relaxed);  // odd: changing
    for (std::size_t i = 0; i < kWords; ++i) {
      std::uint64_t word;
      std::memcpy(&word, padded + i * sizeof word, sizeof word);
      words_[i].store(word, std::memory_order_release);
    }
    length_.store(std::min(text.size(), sizeof padded), std::memory_order_release);
    second_.store(when, std::memory_order_release);
    version_.fetch_add(1, std::memory_order_release);  // even: settled
  }
  return std::string(text);
}

}  // namespace cabinet::origin
