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

}  // namespace
}  // namespace cabinet::base
