/*
 * Pins down the text helpers by example: ASCII case folding, trimming, finding characters unfit
 * for display, escaping for terminals and logs, and edit distance. Non-ASCII input is spelled as
 * hex bytes, which also allows malformed UTF-8. The helpers for finding and escaping look at whole
 * code points, and treat bytes that do not decode as a case of their own.
 */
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
  // The text is shorter than the prefix, so the length has to be considered before the characters
  // are compared.
  EXPECT_FALSE(startsWithIgnoringCase("dat", "data:"));
  EXPECT_TRUE(endsWithIgnoringCase("data:a;BASE64", ";base64"));
  EXPECT_FALSE(endsWithIgnoringCase("64", ";base64"));
}

TEST(Text, TrimsBlanksAtBothEnds) {
  EXPECT_EQ(trim(" \t gzip \t"), "gzip");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(trim("a b"), "a b");
  // The second argument gives the set of characters to strip; the space inside the text stays
  // because only the ends are trimmed.
  EXPECT_EQ(trim("id=1; Path=/\r\n", " \t\r\n"), "id=1; Path=/");
}

// The result is a code point when the bytes decode, as C2 9B gives 0x9b, but the value of the
// first bad byte when they do not, as the cut-off E2 82 gives 0xe2.
TEST(Text, FindsWhatNoReaderOfTextShouldMeet) {
  const struct {
    const char* text;
    std::optional<char32_t> found;
  } cases[] = {
      {"plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAE", std::nullopt},
      {"a\nb", U'\n'},
      {"bell\x07", 0x07},
      {"del\x7f", 0x7f},
      {"c1 \xC2\x9B", 0x9b},           // CSI
      {"\xEF\xB7\x90", 0xfdd0},        // U+FDD0
      {"\xEF\xB7\xAF", 0xfdef},        // U+FDEF
      {"\xEF\xB7\xB0", std::nullopt},  // U+FDF0 is a character
      {"\xEF\xBF\xBE", 0xfffe},        // U+FFFE
      {"\xEF\xBF\xBF", 0xffff},        // U+FFFF
      {"\xF0\x9F\xBF\xBE", 0x1fffe},   // U+1FFFE
      {"\xF4\x8F\xBF\xBF", 0x10ffff},  // U+10FFFF
      {"\xED\xA0\x80", 0xed},          // an encoded surrogate: not UTF-8
      {"\xC0\xAF", 0xc0},              // an overlong "/"
      {"cut \xE2\x82", 0xe2},
  };
  for (const auto& [text, found] : cases) EXPECT_EQ(firstUnreadableCharacter(text), found) << text;
  // The second argument lists characters to let through, here the line break that was found in the
  // table above.
  EXPECT_EQ(firstUnreadableCharacter("a\nb", U"\n"), std::nullopt);
  EXPECT_EQ(codePointName(0xfffe), "U+FFFE");
  EXPECT_EQ(codePointName(0x1fffe), "U+1FFFE");
  EXPECT_EQ(codePointName(0x7), "U+0007");
}

TEST(Text, EscapesControlsForATerminal) {
  EXPECT_EQ(escapeControls("\x1b]52;c;eA==\x07\x1b[2J"), "\\u001b]52;c;eA==\\u0007\\u001b[2J");
  EXPECT_EQ(escapeControls("a\nb\tc\rd"), "a\\nb\\tc\\rd");
  EXPECT_EQ(escapeControls("c1 \xC2\x9B"), "c1 \\u009b");
  EXPECT_EQ(escapeControls("bad \xff"), "bad \\xff");
  EXPECT_EQ(escapeControls("\xC3\xA9 \\ \""), "\xC3\xA9 \\ \"");  // the rest as it is
}

TEST(Text, EditDistanceCountsTypos) {
  EXPECT_EQ(editDistance("fullscreen", "fullscreen"), 0u);
  EXPECT_EQ(editDistance("fullScreen", "fullscreen"), 0u);  // case is no typo
  // A plain insert, delete and replace distance would give 2 here; a swap of neighbours counts as
  // one edit.
  EXPECT_EQ(editDistance("titel", "title"), 1u);            // two neighbours swapped
  EXPECT_EQ(editDistance("widht", "width"), 1u);
  EXPECT_EQ(editDistance("icn", "icon"), 1u);
  EXPECT_EQ(editDistance("", "abc"), 3u);
  EXPECT_EQ(editDistance("abc", "xyz"), 3u);
}

TEST(Text, LogSafeTextKeepsAPageUrlToOneLineAndItsOwnEscapes) {
  // The line break that forged a log line, and a backslash that would pass for an escape.
  EXPECT_EQ(logSafeText("http://x.example/a\nExec=/bin/sh"), "http://x.example/a\\nExec=/bin/sh");
  // Unlike escapeControls, this doubles a backslash, so a typed \n cannot be confused with an
  // escaped line break.
  EXPECT_EQ(logSafeText("a\\nb"), "a\\\\nb");
  EXPECT_EQ(logSafeText("\x1b[2J\xC2\x9B"), "\\u001b[2J\\u009b");
  // The limit of 100 covers the text kept; the dots come on top, making 103 characters.
  EXPECT_EQ(logSafeText(std::string(10000, 'a'), 100), std::string(100, 'a') + "...");
}

TEST(Text, LogSafeLinesMarksEveryLineAMessageGoesOnTo) {
  const struct {
    const char* message;
    const char* lines;
  } cases[] = {
      {"one line", "one line"},
      {"", ""},
      // A message's own line breaks never start a line of their own choosing.
      {"a\n--- cabinet started x ---\ncabinet: forged",
       "a\n  | --- cabinet started x ---\n  | cabinet: forged"},
      {"a\r\nb\n", "a\\r\n  | b\n  | "},
      {"\x1b]0;title\x07 \x7f \xC2\x9B", "\\u001b]0;title\\u0007 \\u007f \\u009b"},
  };
  // Each line break is kept and followed by a marker, even at the very end, where "b\n" leaves an
  // empty marked line. Other controls are escaped, so the carriage return before a break shows as
  // \r.
  for (const auto& c : cases) EXPECT_EQ(logSafeLines(c.message), c.lines) << c.message;
}

}  // namespace
}  // namespace cabinet::base
