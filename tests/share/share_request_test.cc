/*
 * Checks the step from a call's loosely typed JSON options to a typed share request, and the two
 * URL helpers beside it. Options are parsed from literal JSON, wrapped in a call and handed to
 * assembleShareRequest, whose items and subject are then compared. Bad input is dropped piece by
 * piece instead of failing the whole request, so a request may come out with no items at all.
 */
#include "cabinet/share/share_request.h"

#include <gtest/gtest.h>

#include "recording_sink.h"

namespace cabinet::share {
namespace {

using bridge::Json;
using testing::makeCall;
using testing::RecordingSink;

ShareItem T(std::string v) {
  return ShareItem::text(std::move(v));
}
ShareItem U(std::string v) {
  return ShareItem::url(std::move(v));
}

// One row of the assembly table. Items are compared as a sequence, so their order counts: text,
// then url, then files, whatever the order of the JSON keys.
struct AssemblyCase {
  const char* name;
  const char* options;
  std::vector<ShareItem> items;
  std::optional<std::string> subject;
};

TEST(ShareRequest, AssemblesItemsInOrder) {
  // A title sets the subject but is not an item, so a title alone gives an empty list. An empty
  // text, by contrast, does count as an item. In files, entries that are not strings or do not
  // parse as absolute URLs are skipped, and the good ones around them are kept.
  const AssemblyCase cases[] = {
      {"text", R"({"text": "hi"})", {T("hi")}, {}},
      {"empty text is a text", R"({"text": ""})", {T("")}, {}},
      {"url", R"({"url": "https://example.com/x"})", {U("https://example.com/x")}, {}},
      {"all four in order",
       R"({"files": ["file:///tmp/a.txt", "file:///tmp/b.png"], "url": "https://e.com/",
           "text": "t", "title": "S"})",
       {T("t"), U("https://e.com/"), U("file:///tmp/a.txt"), U("file:///tmp/b.png")},
       "S"},
      {"number among files",
       R"({"files": [42, "file:///tmp/a.txt"]})",
       {U("file:///tmp/a.txt")},
       {}},
      {"empty files", R"({"files": []})", {}, {}},
      {"title alone", R"({"title": "Only"})", {}, "Only"},
      {"unparsable url alone", R"({"url": "not a url"})", {}, {}},
      {"unparsable url beside text", R"({"url": "::", "text": "t"})", {T("t")}, {}},
      {"paths and bad URLs in files",
       R"({"files": ["relative/path", "/abs/path", "https://e.com/%zz", "http://[::1", ""]})",
       {},
       {}},
      {"non-strings in files", R"({"files": [null, {}, ["file:///x"], true, 1.5]})", {}, {}},
      {"wrong types count as absent",
       R"({"text": 5, "url": true, "title": 1, "files": "file:///tmp/a"})",
       {},
       {}},
      {"other keys ignored", R"({"subject": "x", "items": ["https://e.com"]})", {}, {}},
      {"URLs in normal form",
       R"({"url": "https://example.com/a b"})",
       {U("https://example.com/a%20b")},
       {}},
      {"any scheme in files",
       R"({"files": ["https://e.com/f", "mailto:a@b.c"]})",
       {U("https://e.com/f"), U("mailto:a@b.c")},
       {}},
  };
  auto sink = std::make_shared<RecordingSink>();
  for (const auto& c : cases) {
    auto call = makeCall(sink, "share", Json::parse(c.options));
    ShareRequest request = assembleShareRequest(*call);
    EXPECT_EQ(request.items, c.items) << c.name;
    EXPECT_EQ(request.subject, c.subject) << c.name;
    // The sink is shared by all rows and its answers are not looked at here; only the assembled
    // request is.
    call->resolve();
  }
}

// A scheme is required, so /tmp/a.txt is refused even though it is an absolute path. A broken
// percent escape and a port above 65535 are refused too.
TEST(ShareRequest, ParsesOnlyAbsoluteUrls) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://example.com", "https://example.com"},
      {"file:///tmp/a%20b.txt", "file:///tmp/a%20b.txt"},
      {"cabinet-game:level/3", "cabinet-game:level/3"},
      {"/tmp/a.txt", std::nullopt},
      {"a.txt", std::nullopt},
      {"", std::nullopt},
      {"https://e.com/%zz", std::nullopt},
      {"http://host:99999/", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseShareUrl(text), expected) << text;
  EXPECT_EQ(parseShareUrl(std::string("https://e.com/\0x", 16)), std::nullopt);
}

// The path comes back percent-decoded. A file URL that names another host has no local path, so it
// gives nothing.
TEST(ShareRequest, LocalPathOnlyForFileUrls) {
  EXPECT_EQ(localPathOfUrl("file:///tmp/a%20b.txt"), "/tmp/a b.txt");
  EXPECT_EQ(localPathOfUrl("https://e.com/a.txt"), std::nullopt);
  EXPECT_EQ(localPathOfUrl("file://remote-host/a.txt"), std::nullopt);
}

}  // namespace
}  // namespace cabinet::share
