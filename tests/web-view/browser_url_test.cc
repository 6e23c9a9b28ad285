/*
 * Checks browserUrl() against a table. Each UrlCase row pairs a text with the answer expected for
 * it, and the one test body compares the two exactly, so an accepted row also fixes the spelling
 * of the result. The first four rows are accepted, with at most the scheme and host lowered; the
 * others must give nullopt.
 */
#include "cabinet/webview/browser_url.h"

#include <gtest/gtest.h>

#include <string>

namespace cabinet::webview {
namespace {

struct UrlCase {
  // Ends the test's name, where gtest takes only ASCII letters, digits and underscores, and must
  // differ from row to row.
  const char* name;
  // A std::string because the Nul row holds a zero byte: its explicit length of 20 counts 18
  // characters, the zero and the "b" after it, where a plain literal would end at 18.
  std::string text;
  std::optional<std::string> given;  // what the browser gets; empty: refused
};

class BrowserUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(BrowserUrl, GivesTheBrowserOnlyAWholeWebUrl) {
  EXPECT_EQ(browserUrl(GetParam().text), GetParam().given);
}

// The 18 bytes of a valid URL plus 4096 letters make 4114, so its length is the only ground for
// refusing it.
const std::string kLong = "https://x.example/" + std::string(kMaxBrowserUrlBytes, 'a');

INSTANTIATE_TEST_SUITE_P(
    Leaving, BrowserUrl,
    testing::Values(UrlCase{"Https", "https://x.example/a?b=1&c=%20#top",
                            "https://x.example/a?b=1&c=%20#top"},
                    UrlCase{"HttpWithPort", "http://127.0.0.1:8080/p", "http://127.0.0.1:8080/p"},
                    UrlCase{"SchemeAndHostLowered", "HTTPS://X.Example/A", "https://x.example/A"},
                    UrlCase{"Ipv6Host", "http://[::1]:81/", "http://[::1]:81/"},
                    UrlCase{"LineBreak", "http://x.example/a\nExec=/bin/sh", std::nullopt},
                    UrlCase{"SpaceAndTab", "http://x.example/a b\tc", std::nullopt},
                    UrlCase{"CarriageReturn", "http://x.example/\r", std::nullopt},
                    UrlCase{"Nul", std::string("http://x.example/a\0b", 20), std::nullopt},
                    UrlCase{"EscapeCharacter", "http://x.example/\x1b[2J", std::nullopt},
                    UrlCase{"NotAscii", "http://x.example/\xc3\xa9", std::nullopt},
                    UrlCase{"Quote", "http://x.example/\"onload", std::nullopt},
                    UrlCase{"FileScheme", "file:///etc/passwd", std::nullopt},
                    UrlCase{"JavascriptScheme", "javascript:alert(1)", std::nullopt},
                    UrlCase{"NoHost", "http:///path", std::nullopt},
                    UrlCase{"NotAUrl", "x.example/a", std::nullopt},
                    UrlCase{"BrokenEscape", "http://x.example/%zz", std::nullopt},
                    UrlCase{"EscapedLineBreakInHost", "http://x%0a.example/", std::nullopt},
                    UrlCase{"Empty", "", std::nullopt}, UrlCase{"TooLong", kLong, std::nullopt}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cabinet::webview
