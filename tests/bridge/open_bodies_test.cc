// The routed bodies the extension keeps open: read a piece at a time,
// decoded as they go, and failing (never faulting) when the file is cut
// short or corrupt.
#include "open_bodies.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../origin/compress.h"

namespace cabinet::extension {
namespace {

using origin::ContentEncoding;
using origin::StreamDecoder;

base::UniqueFd fileOf(const std::string& bytes) {
  base::UniqueFd file(::open(::testing::TempDir().c_str(), O_TMPFILE | O_RDWR, 0600));
  EXPECT_TRUE(file);
  EXPECT_EQ(::write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

// Reads the body to its end in pieces of `piece`: its bytes, or "failed".
std::string readAll(OpenBodies& bodies, std::uint64_t id, std::size_t piece) {
  std::string out;
  std::vector<unsigned char> into(piece);
  for (;;) {
    const std::int64_t got = bodies.read(id, into);
    if (got < 0) return "failed";
    if (got == 0) return out;
    out.append(reinterpret_cast<const char*>(into.data()), static_cast<std::size_t>(got));
  }
}

std::string textOf(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

struct Case {
  const char* name;
  std::string stored;        // the file's bytes
  std::uint64_t offset;      // where the body starts in it
  std::uint64_t length;      // stored bytes the body takes
  ContentEncoding encoding;  // how they are decoded
  std::size_t piece;
  std::string expected;  // the body, or "failed"
};

class OpenBodiesCase : public ::testing::TestWithParam<Case> {};

TEST_P(OpenBodiesCase, ReadsAsThePageAsks) {
  const Case& c = GetParam();
  OpenBodies bodies(4);
  const std::uint64_t id =
      bodies.open(fileOf(c.stored), c.offset, c.length, StreamDecoder::create(c.encoding));
  EXPECT_EQ(readAll(bodies, id, c.piece), c.expected);
  // Closed once it answered its end or its failure.
  std::vector<unsigned char> into(8);
  EXPECT_EQ(bodies.read(id, into), -1);
}

const std::string kText = textOf(300000);
const std::string kGzip = gzipOf(kText);

INSTANTIATE_TEST_SUITE_P(
    Bodies, OpenBodiesCase,
    ::testing::Values(
        Case{"StoredInSmallPieces", kText, 0, kText.size(), ContentEncoding::Identity, 4096, kText},
        Case{"StoredFromAnOffset", kText, 1000, 5000, ContentEncoding::Identity, 777,
             kText.substr(1000, 5000)},
        Case{"StoredFileShorterThanItsLength", kText, 0, kText.size() + 10,
             ContentEncoding::Identity, 65536, "failed"},
        Case{"GzipDecodedInPieces", kGzip, 0, kGzip.size(), ContentEncoding::Gzip, 1000, kText},
        Case{"GzipOfTwoMembers", kGzip + gzipOf("and more"), 0,
             kGzip.size() + gzipOf("and more").size(), ContentEncoding::Gzip, 65536,
             kText + "and more"},
        Case{"GzipCutShort", kGzip.substr(0, kGzip.size() / 2), 0, kGzip.size() / 2,
             ContentEncoding::Gzip, 65536, "failed"},
        Case{"BrotliDecodedInPieces", brotliOf(kText), 0, brotliOf(kText).size(),
             ContentEncoding::Brotli, 3000, kText},
        Case{"NotGzipAtAll", kText, 0, kText.size(), ContentEncoding::Gzip, 65536, "failed"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(OpenBodies, HoldsNoMoreThanItsLimit) {
  OpenBodies bodies(2);
  const auto first = bodies.open(fileOf("one"), 0, 3, nullptr);
  bodies.open(fileOf("two"), 0, 3, nullptr);
  EXPECT_TRUE(bodies.full());
  bodies.close(first);
  EXPECT_FALSE(bodies.full());
  std::vector<unsigned char> into(8);
  EXPECT_EQ(bodies.read(first, into), -1);
}

}  // namespace
}  // namespace cabinet::extension
