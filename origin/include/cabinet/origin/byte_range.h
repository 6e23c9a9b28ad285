#pragma once

#include <cstdint>
#include <string_view>

namespace cabinet::origin {

// What a Range header asks of a file of a given size.
struct RangeRequest {
  enum class Kind {
    Whole,          // no usable Range header (absent, malformed, several ranges, other unit)
    Partial,        // answer 206 with [first, first + length)
    Unsatisfiable,  // answer 416
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;

  friend bool operator==(const RangeRequest&, const RangeRequest&) = default;
};

// Reads "bytes=a-b", "bytes=a-" and "bytes=-n". A last position beyond the
// file is clamped to its end. Requests for several ranges are answered with
// the whole file, which a server may always do.
RangeRequest parseRangeHeader(std::string_view header, std::uint64_t size);

}  // namespace cabinet::origin
