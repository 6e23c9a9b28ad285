#include "cabinet/base/text.h"

#include <gtest/gtest.h>

namespace cabinet::base {
namespace {

TEST(Text, LowerCaseIsAsciiOnly) {
  EXPECT_EQ(asciiLower("Content-Type: TEXT/Html"), "content-type: text/html");
  EXPECT_EQ(asciiLower("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // not ASCII: left alone
}

TEST(Text, ComparesWithoutCase) {
  EXPECT_TRUE(equalsIgnoringCase("HTTP://127.0.0.1", "http://127.0.0.1"));
  EXPECT_FALSE(equalsIgnoringCase("http", "https"));
  EXPECT_TRUE(startsWithIgnoringCase("DATA:text/plain", "data:"));
  EXPECT_FALSE(startsWithIgnoringCase("dat", "data:"));
  EXPECT_TRUE(endsWithIgnoringCase("data:a;BASE64", ";base64"));
  EXPECT_FALSE(endsWithIgnoringCase("64", ";base64"));
}

TEST(Text, TrimsBlanksAtBothEnds) {
  EXPECT_EQ(trim(" \t gzip \t"), "gzip");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(trim("a b"), "a b");
  EXPECT_EQ(trim("id=1; Path=/\r\n", " \t\r\n"), "id=1; Path=/");
}

struct LogSafeCase {
  const char* name;
  std::string text;
  std::string shown;
};

class LogSafeText : public testing::TestWithParam<LogSafeCase> {};

TEST_P(LogSafeText, LeavesOneLineWithNothingATerminalActsOn) {
  EXPECT_EQ(logSafeText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Text, LogSafeText,
    testing::Values(LogSafeCase{"PlainUrl", "http://x.example/a?b=1#c", "http://x.example/a?b=1#c"},
                    LogSafeCase{"LineBreakForgingALogLine", "http://x.example/a\nExec=/bin/sh",
                                "http://x.example/a\\nExec=/bin/sh"},
                    LogSafeCase{"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc"},
                    LogSafeCase{"TerminalSequence", "\x1b]52;c;eA==\x07\x1b[2J",
                                "\\x1b]52;c;eA==\\x07\\x1b[2J"},
                    LogSafeCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
                    LogSafeCase{"Delete", "a\x7f", "a\\x7f"},
                    LogSafeCase{"BackslashCannotForgeAnEscape", "a\\nb", "a\\\\nb"},
                    LogSafeCase{"C1ControlCsi",
                                "a\xc2\x9b"
                                "2J",
                                "a\\xc2\\x9b2J"},
                    LogSafeCase{"TextOutsideAscii", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xae",
                                "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xae"},
                    LogSafeCase{"StrayContinuationByte",
                                "a\x80"
                                "b",
                                "a\\x80b"},
                    LogSafeCase{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
                    LogSafeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                    LogSafeCase{"CutSequenceAtTheEnd", "a\xe2\x82", "a\\xe2\\x82"}),
    [](const testing::TestParamInfo<LogSafeCase>& info) { return std::string(info.param.name); });

TEST(Text, LogSafeTextIsCutAtItsBound) {
  const std::string shown = logSafeText(std::string(10000, 'a'), 100);
  EXPECT_EQ(shown, std::string(100, 'a') + "...");
}

}  // namespace
}  // namespace cabinet::base
