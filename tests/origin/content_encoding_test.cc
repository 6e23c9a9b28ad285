/*
 * Checks how a stored file's name decides its type and encoding, which encodings a request header
 * admits, and what the streaming decoder gives back. The first two are plain tables with a row for
 * each rule. The decoder tests share decodeInPieces, which runs the decode and supply loop with
 * chosen piece sizes and hands back both the text and the status that ended it. A test has to look
 * at the status as well, since text gathered before a fault is returned too.
 */
#include "cabinet/origin/content_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "compress.h"

namespace cabinet::origin {
namespace {

TEST(StoredTypeForPath, Table) {
  struct Case {
    const char* path;
    ContentEncoding encoding;
    const char* type;
  };
  // The compression suffix counts only when the name beneath it has a known type: level.json.gz is
  // gzip holding JSON, while saves.tar.gz and archive.gz stay Identity and are served as the bytes
  // they are. game.data.br is still Brotli although its type is the general one, so the content
  // type alone does not tell the cases apart. Suffixes match in either case, and only on the last
  // path segment.
  const Case cases[] = {
      {"Build/game.wasm.br", ContentEncoding::Brotli, "application/wasm"},
      {"Build/game.framework.js.br", ContentEncoding::Brotli, "text/javascript; charset=utf-8"},
      {"Build/game.data.br", ContentEncoding::Brotli, "application/octet-stream"},
      {"Build/game.wasm.gz", ContentEncoding::Gzip, "application/wasm"},
      {"Build/GAME.WASM.GZ", ContentEncoding::Gzip, "application/wasm"},
      {"level.json.gz", ContentEncoding::Gzip, "application/json"},
      {"saves.tar.gz", ContentEncoding::Identity, "application/octet-stream"},
      {"archive.gz", ContentEncoding::Identity, "application/octet-stream"},
      {".gz", ContentEncoding::Identity, "application/octet-stream"},
      {"game.unityweb", ContentEncoding::Identity, "application/octet-stream"},
      {"game.wasm", ContentEncoding::Identity, "application/wasm"},
      {"dir.wasm/file.br", ContentEncoding::Identity, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const StoredType stored = storedTypeForPath(c.path);
    EXPECT_EQ(stored.encoding, c.encoding);
    EXPECT_EQ(stored.contentType, c.type);
  }
}

TEST(AcceptsEncoding, Table) {
  struct Case {
    const char* header;
    ContentEncoding encoding;
    bool accepted;
  };
  // A coding named outright outranks the wildcard in either order: "br;q=0, *" refuses Brotli, and
  // "*;q=0, gzip" admits gzip. A weight of 0 or 0.0 refuses, and 0.5 admits. Names match as whole
  // tokens, so xbr is not br. Identity is accepted even when the header does not name it.
  const Case cases[] = {
      {"gzip, deflate, br", ContentEncoding::Brotli, true},
      {"gzip, deflate, br", ContentEncoding::Gzip, true},
      {"gzip", ContentEncoding::Brotli, false},
      {"", ContentEncoding::Gzip, false},
      {"identity", ContentEncoding::Gzip, false},
      {"BR", ContentEncoding::Brotli, true},
      {"br;q=0", ContentEncoding::Brotli, false},
      {"br; q=0.0, gzip", ContentEncoding::Brotli, false},
      {"br;q=0.5", ContentEncoding::Brotli, true},
      {"*", ContentEncoding::Brotli, true},
      {"*;q=0", ContentEncoding::Gzip, false},
      {"br;q=0, *", ContentEncoding::Brotli, false},
      {"*;q=0, gzip", ContentEncoding::Gzip, true},
      {"xbr, gzipx", ContentEncoding::Brotli, false},
      {"anything", ContentEncoding::Identity, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(acceptsEncoding(c.header, c.encoding), c.accepted);
  }
}

// Fed in small pieces, read out in small pieces: the whole text comes back.
std::string decodeInPieces(ContentEncoding encoding, const std::string& stored,
                           std::size_t inputPiece, std::size_t outputPiece,
                           StreamDecoder::Status& last) {
  auto decoder = StreamDecoder::create(encoding);
  std::string text, out;
  std::size_t offset = 0;
  // Output is asked for first and input is supplied only on NeedsInput, so text still held from
  // one piece is drained before the next arrives. The loop ends on any other status, and also on
  // NeedsInput once the whole of stored has been supplied, which keeps a decoder that goes on
  // asking from looping forever.
  for (;;) {
    last = decoder->decode(out, outputPiece);
    if (last == StreamDecoder::Status::Produced) {
      EXPECT_LE(out.size(), outputPiece);
      text += out;
    } else if (last == StreamDecoder::Status::NeedsInput && offset < stored.size()) {
      const std::size_t n = std::min(inputPiece, stored.size() - offset);
      // The piece is a view into stored, which outlives the loop. The flag is true with the last
      // piece only: 10 bytes in pieces of 4 go in as 4, 4 and 2, and only the third sets it. An
      // empty stored never gets here, so the decoder is not told of an end.
      decoder->supply({reinterpret_cast<const unsigned char*>(stored.data()) + offset, n},
                      offset + n == stored.size());
      offset += n;
    } else {
      return text;
    }
  }
}

TEST(StreamDecoder, RoundTrips) {
  std::string text;
  // 7919 shares no factor with 1000, so the numbers run 0, 919, 838 and on through 1000 different
  // values before repeating. The text is longer than the largest output piece, 65536, so no single
  // call can return it whole.
  for (int i = 0; text.size() < 300000; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  for (auto encoding : {ContentEncoding::Gzip, ContentEncoding::Brotli}) {
    const std::string stored = encoding == ContentEncoding::Gzip ? gzipOf(text) : brotliOf(text);
    for (auto [in, out] :
         {std::pair<std::size_t, std::size_t>{1, 7}, {4096, 65536}, {1 << 20, 1}}) {
      if (out == 1 && in == (1 << 20)) out = 1000;  // keep the byte-at-a-time case short
      SCOPED_TRACE(std::string(encodingToken(encoding)) + " in " + std::to_string(in) + " out " +
                   std::to_string(out));
      StreamDecoder::Status last{};
      EXPECT_EQ(decodeInPieces(encoding, stored, in, out, last), text);
      EXPECT_EQ(last, StreamDecoder::Status::Finished);
    }
  }
}

TEST(StreamDecoder, FaultsAreNotSuccess) {
  const std::string text(100000, 'x');
  struct Case {
    const char* what;
    ContentEncoding encoding;
    std::string stored;
    StreamDecoder::Status last;
  };
  // The gzip cut at 20 bytes keeps the 10-byte header and the start of the data, so the fault
  // shows only when input runs out. Bytes after a complete stream are a fault too, even though all
  // the text has been decoded by then.
  const Case cases[] = {
      {"garbage gzip", ContentEncoding::Gzip, "not gzip at all", StreamDecoder::Status::Corrupt},
      {"garbage br", ContentEncoding::Brotli, "\xff\xff\xff\xff not brotli",
       StreamDecoder::Status::Corrupt},
      {"cut gzip", ContentEncoding::Gzip, gzipOf(text).substr(0, 20),
       StreamDecoder::Status::Corrupt},
      {"cut br", ContentEncoding::Brotli, brotliOf(text).substr(0, 5),
       StreamDecoder::Status::Corrupt},
      {"gzip, garbage after", ContentEncoding::Gzip, gzipOf(text) + "junk",
       StreamDecoder::Status::Corrupt},
      {"br, garbage after", ContentEncoding::Brotli, brotliOf(text) + "junk",
       StreamDecoder::Status::Corrupt},
      {"gzip, a cut member after", ContentEncoding::Gzip, gzipOf(text) + gzipOf(text).substr(0, 30),
       StreamDecoder::Status::Corrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamDecoder::Status last{};
    decodeInPieces(c.encoding, c.stored, 3, 4096, last);
    EXPECT_EQ(last, c.last);
  }
  // Identity has no decoder, so a caller has to test for null before use; decodeInPieces does not.
  EXPECT_EQ(StreamDecoder::create(ContentEncoding::Identity), nullptr);
}

// zcat reads every member of a gzip file, one after another.
TEST(StreamDecoder, EveryGzipMember) {
  // The empty member in the middle adds no text and must not be taken for the end.
  const std::string stored = gzipOf("first member, ") + gzipOf("") + gzipOf("second member");
  for (std::size_t in : {std::size_t{1}, std::size_t{5}, stored.size()}) {
    SCOPED_TRACE(in);
    StreamDecoder::Status last{};
    EXPECT_EQ(decodeInPieces(ContentEncoding::Gzip, stored, in, 4096, last),
              "first member, second member");
    EXPECT_EQ(last, StreamDecoder::Status::Finished);
  }
}

}  // namespace
}  // namespace cabinet::origin
