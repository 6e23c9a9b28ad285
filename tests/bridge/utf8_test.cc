/*
 * Feeds byte strings to isValidUtf8 and repairUtf8, and checks the verdict, the repaired text and
 * that the repaired text is valid in turn.
 */
#include "cabinet/bridge/utf8.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <string>

namespace cabinet::bridge {
namespace {

struct Utf8Case {
  std::string name;
  std::string input;
  bool valid;
  std::string repaired;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndRepairs) {
  const auto& c = GetParam();
  EXPECT_EQ(isValidUtf8(c.input), c.valid);
  // Repair works in place, so it gets a copy of the constant test parameter.
  std::string text = c.input;
  repairUtf8(text);
  EXPECT_EQ(text, c.repaired);
  EXPECT_TRUE(isValidUtf8(text));
}

// U+FFFD in UTF-8. One stands for each bad byte, not for each bad sequence: the cut-short E2 82
// becomes two.
const std::string kBad = "\xEF\xBF\xBD";

// The stray-byte literal is split after \xFF because the b would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    ::testing::Values(
        Utf8Case{"Empty", "", true, ""}, Utf8Case{"Plain", "plain", true, "plain"},
        Utf8Case{"TwoAndFourBytes", "\xC3\xA9\xF0\x9F\x98\x80", true, "\xC3\xA9\xF0\x9F\x98\x80"},
        Utf8Case{"StrayByte",
                 "a\xFF"
                 "b",
                 false, "a" + kBad + "b"},
        Utf8Case{"Overlong", "\xC0\xAF", false, kBad + kBad},              // overlong
        Utf8Case{"Surrogate", "\xED\xA0\x80", false, kBad + kBad + kBad},  // surrogate
        Utf8Case{"BeyondU10FFFF", "\xF4\x90\x80\x80", false,
                 kBad + kBad + kBad + kBad},                            // past U+10FFFF
        Utf8Case{"CutShort", "ok\xE2\x82", false, "ok" + kBad + kBad},  // cut short
        Utf8Case{"LoneContinuation", "\x80x", false, kBad + "x"}),
    CaseName());

}  // namespace
}  // namespace cabinet::bridge
