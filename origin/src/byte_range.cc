/*
 * Reduces a Range header and a file size to one of three answers: a default RangeRequest meaning
 * the whole file, one partial span, or unsatisfiable. A header that is malformed, uses another
 * unit or lists several ranges counts as absent, so it yields the whole file. Only a well-formed
 * range that selects no byte is unsatisfiable.
 */
#include "cabinet/origin/byte_range.h"

#include <charconv>
#include <optional>

#include "cabinet/base/text.h"

namespace cabinet::origin {
namespace {

using base::trim;

// Digits only: from_chars alone would take a sign.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits fails here, which makes the caller ignore the header.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest parseRangeHeader(std::string_view header, std::uint64_t size) {
  const RangeRequest whole;
  const RangeRequest unsatisfiable{RangeRequest::Kind::Unsatisfiable};
  header = trim(header);
  if (!base::startsWithIgnoringCase(header, "bytes")) return whole;
  header = trim(header.substr(5));
  if (header.empty() || header.front() != '=') return whole;
  std::string_view spec = trim(header.substr(1));
  if (spec.find(',') != std::string_view::npos) return whole;
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view firstText = trim(spec.substr(0, dash));
  std::string_view lastText = trim(spec.substr(dash + 1));

  if (firstText.empty()) {
    auto suffix = parseNumber(lastText);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // With size 1000, "bytes=-200" gives offset 800 and length 200, while "bytes=-5000" is cut to
    // 0 and 1000.
    std::uint64_t length = *suffix < size ? *suffix : size;
    return {RangeRequest::Kind::Partial, size - length, length};
  }

  auto first = parseNumber(firstText);
  if (!first) return whole;
  std::uint64_t last = 0;
  if (lastText.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else {
    auto parsed = parseNumber(lastText);
    if (!parsed || *parsed < *first) return whole;
    // With size 1000, "bytes=900-5000" ends at 999, so the length is 100. For an empty file size -
    // 1 wraps, but the check below returns before last is used.
    last = *parsed < size ? *parsed : size - 1;
  }
  if (*first >= size) return unsatisfiable;
  return {RangeRequest::Kind::Partial, *first, last - *first + 1};
}

}  // namespace cabinet::origin
