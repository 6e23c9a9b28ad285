/*
 * Feeds Range header values and file sizes to parseRangeHeader and compares the result, which is
 * the whole file, one part of it, or a range that cannot be satisfied.
 */
#include "cabinet/origin/byte_range.h"

#include <gtest/gtest.h>

namespace cabinet::origin {
namespace {

using Kind = RangeRequest::Kind;

TEST(ParseRangeHeader, Table) {
  struct Case {
    const char* header;
    std::uint64_t size;
    RangeRequest expected;
  };
  const RangeRequest whole{Kind::Whole};
  const RangeRequest unsatisfiable{Kind::Unsatisfiable};
  // A part is given as start and length, so "0-99" is {0, 100}. Ends past the file are cut:
  // "-5000" of 1000 bytes is {0, 1000}. A well-formed range with no byte in the file is
  // unsatisfiable; malformed values, several ranges and numbers beyond 64 bits fall back to the
  // whole file.
  const Case cases[] = {
      {"bytes=0-99", 1000, {Kind::Partial, 0, 100}},
      {"bytes=10-10", 1000, {Kind::Partial, 10, 1}},
      {"bytes=500-", 1000, {Kind::Partial, 500, 500}},
      {"bytes=0-", 1000, {Kind::Partial, 0, 1000}},
      {"bytes=-100", 1000, {Kind::Partial, 900, 100}},
      {"bytes=-5000", 1000, {Kind::Partial, 0, 1000}},
      {"bytes=900-5000", 1000, {Kind::Partial, 900, 100}},
      {"bytes=999-999", 1000, {Kind::Partial, 999, 1}},
      {"Bytes=1-2", 1000, {Kind::Partial, 1, 2}},
      {" bytes = 1 - 2 ", 1000, {Kind::Partial, 1, 2}},
      {"bytes=1000-", 1000, unsatisfiable},
      {"bytes=1000-1001", 1000, unsatisfiable},
      {"bytes=-0", 1000, unsatisfiable},
      {"bytes=0-", 0, unsatisfiable},
      {"bytes=-1", 0, unsatisfiable},
      {"bytes=0-1,5-6", 1000, whole},
      {"bytes=0-1, 5-6", 1000, whole},
      {"bytes=5-1", 1000, whole},
      {"bytes=", 1000, whole},
      {"bytes=-", 1000, whole},
      {"bytes=a-b", 1000, whole},
      {"bytes=+1-2", 1000, whole},
      {"bytes=1-+2", 1000, whole},
      {"bytes=--1", 1000, whole},
      {"bytes 0-1", 1000, whole},
      {"items=0-1", 1000, whole},
      {"bytes=0-1-2", 1000, whole},
      {"bytes=99999999999999999999-", 1000, whole},
      {"", 1000, whole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseRangeHeader(c.header, c.size), c.expected) << '"' << c.header << '"';
  }
}

}  // namespace
}  // namespace cabinet::origin
