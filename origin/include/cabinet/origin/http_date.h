#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace cabinet::origin {

// The Date field's text ("Sun, 06 Nov 1994 08:49:37 GMT"), in English
// whatever the process's locale: strftime's day and month names follow it.
class HttpDateClock {
 public:
  // The text for `when` (UTC seconds); valid until the next call.
  std::string_view at(std::time_t when);
  // The text for now, formatted once a second.
  std::string_view now() { return at(std::time(nullptr)); }

 private:
  std::time_t second_ = -1;
  char text_[32] = {};
  std::size_t length_ = 0;
};

// One HttpDateClock for every thread of a server. The second's text is
// made under a lock once a second and read without one: the threads of a
// busy server would otherwise all wait on that lock for every answer.
class SharedHttpDateClock {
 public:
  std::string now() const;

 private:
  static constexpr std::size_t kWords = 4;  // the text, up to 32 bytes

  mutable std::mutex mutex_;                  // held while the text changes
  mutable HttpDateClock clock_;               // under mutex_
  mutable std::atomic<unsigned> version_{0};  // odd while the text changes
  mutable std::atomic<std::time_t> second_{-1};
  mutable std::atomic<std::size_t> length_{0};
  mutable std::atomic<std::uint64_t> words_[kWords] = {};
};

}  // namespace cabinet::origin
