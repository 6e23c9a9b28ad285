/*
 * Checks how the file service turns text into bytes on disk and back for each encoding a call can
 * name. The first test asks readEncoding directly with a bare bridge call. The others go through
 * the service: they write with writeFile or appendFile and compare the raw file, or put raw bytes
 * in Documents and read them back. Most of the detail concerns UTF-16, where byte order, the mark
 * at the start and unpaired surrogates decide the result.
 */
#include "encodings.h"

#include "service_fixture.h"

namespace cabinet::files::testing {
namespace {

using EncodingTest = ServiceTest;

TEST(EncodingNames, ExactNamesOnly) {
  // A missing or non-string "encoding" means Binary, while a string that isn't a known name falls
  // back to Utf8. The match is case-sensitive, so "UTF16" gives Utf8, not Utf16.
  const std::pair<Json, Encoding> cases[] = {
      {Json::object(), Encoding::Binary},         {{{"encoding", 8}}, Encoding::Binary},
      {{{"encoding", "ascii"}}, Encoding::Ascii}, {{{"encoding", "utf16"}}, Encoding::Utf16},
      {{{"encoding", "utf8"}}, Encoding::Utf8},   {{{"encoding", "UTF16"}}, Encoding::Utf8},
      {{{"encoding", "utf-8"}}, Encoding::Utf8},  {{{"encoding", "latin1"}}, Encoding::Utf8},
      {{{"encoding", ""}}, Encoding::Utf8},
  };
  for (const auto& [options, encoding] : cases) {
    bridge::Call call(1, "Filesystem", "readFile", options, nullptr);
    EXPECT_EQ(readEncoding(call), encoding) << options.dump();
    call.resolve();
  }
}

// Text written in an encoding reads back the same in it.
TEST_F(EncodingTest, RoundTrips) {
  // The sample mixes two-, three- and four-byte UTF-8 characters; the four-byte one needs a
  // surrogate pair in UTF-16. The text that itself starts with U+FEFF must keep it, so reading may
  // strip only the one mark that writing added.
  const std::pair<const char*, const char*> cases[] = {
      {"utf8", "h\xc3\xa9llo \xf0\x9f\x98\x80 \xe2\x82\xac"},
      {"utf16", "h\xc3\xa9llo \xf0\x9f\x98\x80 \xe2\x82\xac"},
      {"utf16", "\xef\xbb\xbf starts with U+FEFF"},
      {"ascii", "plain text\n\t~"},
  };
  for (const auto& [encoding, text] : cases) {
    SCOPED_TRACE(encoding);
    const Json where = {{"path", "round.txt"}, {"directory", "DATA"}, {"encoding", encoding}};
    Json write = where;
    write["data"] = text;
    result("writeFile", write);
    EXPECT_EQ(result("readFile", where)["data"], text);
  }
}

TEST_F(EncodingTest, Utf16IsLittleEndianWithOneByteOrderMark) {
  const Json where = {{"path", "u16.txt"}, {"directory", "DATA"}, {"encoding", "utf16"}};
  Json write = where;
  write["data"] = "A\xc3\xa9";
  result("writeFile", write);
  // The length is passed because the text holds NUL bytes. The literal is split after \xfe because
  // a hex escape would otherwise take in the "A" as another digit.
  EXPECT_EQ(contents(docs() / "u16.txt"), std::string("\xff\xfe"
                                                      "A\0\xe9\0",
                                                      6));
  write["data"] = "B";
  result("appendFile", write);
  // Appending adds only the two bytes of "B": a second mark in the middle would read back as a
  // U+FEFF character.
  EXPECT_EQ(contents(docs() / "u16.txt"), std::string("\xff\xfe"
                                                      "A\0\xe9\0"
                                                      "B\0",
                                                      8));
  EXPECT_EQ(result("readFile", where)["data"],
            "A\xc3\xa9"
            "B");

  // A new file made by appendFile starts with the mark too.
  Json append = {
      {"path", "new16.txt"}, {"directory", "DATA"}, {"encoding", "utf16"}, {"data", "x"}};
  result("appendFile", append);
  EXPECT_EQ(contents(docs() / "new16.txt"), std::string("\xff\xfex\0", 4));
}

TEST_F(EncodingTest, Utf16Reading) {
  // The pair 3D D8 00 DE is D83D DE00 in little-endian order, which is U+1F600. The same high
  // surrogate followed by 41 00 has no low half, so the read fails instead of giving a replacement
  // character.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {std::string("\xfe\xff\0A\0\xe9", 6), "A\xc3\xa9"},        // big-endian mark
      {std::string("A\0B\0", 4), "AB"},                          // no mark: little-endian
      {std::string("\x3d\xd8\x00\xde", 4), "\xf0\x9f\x98\x80"},  // surrogate pair
      {std::string("A\0B", 3), std::nullopt},                    // odd length
      {std::string("\x00\xdc", 2), std::nullopt},                // lone low surrogate
      {std::string("\x3d\xd8"
                   "A\0",
                   4),
       std::nullopt},  // high without low
  };
  for (const auto& [bytes, text] : cases) {
    put(docs() / "in16.txt", bytes);
    Answer answer =
        call("readFile",
             {{"path", "in16.txt"}, {"directory", "DATA"}, {"encoding", "utf16"}, {"length", 100}});
    if (text) {
      ASSERT_FALSE(answer.isError()) << answer.error()->message;
      EXPECT_EQ((*answer.result())["data"], *text);
    } else {
      EXPECT_FILE_CODE(answer, "OS-PLUG-FILE-0013");
    }
  }
}

// The first chunk is FE FF 00 41, the mark and "A". The second, 00 42 00 43, carries no mark, so
// the order found at the start has to be remembered: read as little-endian, 00 42 would be U+4200.
// A third answer follows the two that carry data.
TEST_F(EncodingTest, Utf16ChunksKeepTheFilesByteOrder) {
  put(docs() / "be.txt", std::string("\xfe\xff\0A\0B\0C", 8));
  auto answers =
      callAll("readFileInChunks",
              {{"path", "be.txt"}, {"directory", "DATA"}, {"encoding", "utf16"}, {"chunkSize", 4}});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ((*answers[0].result())["data"], "A");
  EXPECT_EQ((*answers[1].result())["data"], "BC");
}

}  // namespace
}  // namespace cabinet::files::testing
