#pragma once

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

// One HttpDateClock for every thread of a server, read under a lock.
class SharedHttpDateClock {
 public:
  std::string now() const {
    std::lock_guard lock(mutex_);
    return std::string(clock_.now());
  }

 private:
  mutable std::mutex mutex_;
  mutable HttpDateClock clock_;
};

}  // namespace cabinet::origin
