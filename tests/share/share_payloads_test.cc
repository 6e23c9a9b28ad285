/*
 * Checks how a share request is turned into what other programs take: clipboard contents, an
 * xdg-email command line and a list of local paths. Requests are built directly from items and an
 * optional subject, without a bridge call, so only the conversions are under test.
 */
#include "cabinet/share/share_payloads.h"

#include <gtest/gtest.h>

namespace cabinet::share {
namespace {

ShareItem T(std::string v) {
  return ShareItem::text(std::move(v));
}
ShareItem U(std::string v) {
  return ShareItem::url(std::move(v));
}

// The two forms end lines differently: text joins entries with a bare newline and has none at the
// end, while the URI list closes every entry with CRLF. URLs go into the text only when the
// request has no text item.
TEST(ClipboardPayload, TextAsTextAndUrlsAsUriList) {
  struct Case {
    const char* name;
    std::vector<ShareItem> items;
    std::string text;
    std::string uriList;
  };
  const Case cases[] = {
      {"text only", {T("a")}, "a", ""},
      {"text and url", {T("a"), U("https://e.com/")}, "a", "https://e.com/\r\n"},
      {"urls only: text holds them",
       {U("https://e.com/"), U("file:///tmp/f")},
       "https://e.com/\nfile:///tmp/f",
       "https://e.com/\r\nfile:///tmp/f\r\n"},
      {"two texts", {T("a"), T("b")}, "a\nb", ""},
  };
  for (const auto& c : cases) {
    ClipboardPayload payload = clipboardPayload({c.items, std::nullopt});
    EXPECT_EQ(payload.text, c.text) << c.name;
    EXPECT_EQ(payload.uriList, c.uriList) << c.name;
  }
}

// Web links join the body after the text, and file URLs become --attach with the decoded path, so
// a%20b.png is passed as "a b.png". Without a subject or body text the matching option is left out
// altogether.
TEST(EmailCommand, SubjectBodyAndAttachments) {
  using Argv = std::vector<std::string>;
  struct Case {
    const char* name;
    ShareRequest request;
    Argv argv;
  };
  const Case cases[] = {
      {"text only", {{T("hi")}, std::nullopt}, {"xdg-email", "--utf8", "--body", "hi"}},
      {"subject, text, link, file",
       {{T("My score"), U("https://e.com/s"), U("file:///tmp/a%20b.png")}, "Score"},
       {"xdg-email", "--utf8", "--subject", "Score", "--body", "My score\nhttps://e.com/s",
        "--attach", "/tmp/a b.png"}},
      {"files only",
       {{U("file:///tmp/a"), U("file:///tmp/b")}, std::nullopt},
       {"xdg-email", "--utf8", "--attach", "/tmp/a", "--attach", "/tmp/b"}},
      // Values stay single arguments whatever they hold.
      {"option-like text",
       {{T("--attach /etc/passwd; rm -rf ~")}, "--cc x@y"},
       {"xdg-email", "--utf8", "--subject", "--cc x@y", "--body",
        "--attach /etc/passwd; rm -rf ~"}},
  };
  for (const auto& c : cases) EXPECT_EQ(emailCommand(c.request), c.argv) << c.name;
}

// The item's kind decides, not its spelling: a text that reads like a file URL is skipped. Paths
// keep the order of the request, so /tmp/b stays ahead of /tmp/a.
TEST(LocalFiles, OnlyFileUrlsInOrder) {
  ShareRequest request{{T("file:///tmp/not-a-url-item"), U("https://e.com/"), U("file:///tmp/b"),
                        U("file:///tmp/a")},
                       std::nullopt};
  EXPECT_EQ(localFiles(request), (std::vector<std::string>{"/tmp/b", "/tmp/a"}));
}

}  // namespace
}  // namespace cabinet::share
