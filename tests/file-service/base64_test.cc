/*
 * Checks the base64 encoder against GLib's and the decoder against both round trips and tables of
 * accepted and refused text. Random input comes from fixed seeds, so a failure repeats with the
 * same bytes. Long inputs are then altered by line breaks, the URL-safe alphabet or a bad
 * character, and the last test covers the variant that also takes data URLs.
 */
#include "cabinet/files/base64.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace cabinet::files {
namespace {

// Keeps the low eight bits of each generator output. The standard fixes the sequence of mt19937,
// so one size and seed give the same bytes on every platform.
std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// GLib hands back a newly allocated string, which is copied before g_free releases it.
std::string glibEncode(const std::string& bytes) {
  char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// Sizes around the vector kernels' block sizes and the 3-byte groups.
TEST(Base64, EncodeMatchesGlibAndDecodesBack) {
  for (std::size_t size : {0,  1,  2,  3,  4,  23, 24, 25,   27,   28,    29,     47,
                           48, 49, 52, 53, 95, 96, 97, 1000, 4096, 65537, 1 << 20}) {
    const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
    const std::string text = base64Encode(bytes);
    ASSERT_EQ(text, glibEncode(bytes)) << size;
    // The predicted size counts padding: 4 bytes make two groups and so 8 characters.
    ASSERT_EQ(text.size(), base64EncodedSize(size));
    ASSERT_EQ(base64Decode(text), bytes) << size;
  }
}

TEST(Base64, EveryByteValueSurvives) {
  std::string bytes;
  // 256 leaves a remainder of 1 when divided by 3, so over the three rounds each value lands once
  // in each position of a 3-byte group. Zero, for example, sits at 0, 256 and 512.
  for (int i = 0; i < 256 * 3; ++i) bytes += static_cast<char>(i % 256);
  EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
}

// An empty optional means the text must be refused, which differs from an empty string, a
// successful decode to no bytes.
struct DecodeCase {
  const char* text;
  std::optional<std::string> bytes;
};

TEST(Base64, DecodeForms) {
  // Padding may be complete or left out, but not partial: Zg== and Zg pass, Zg= fails. A single
  // leftover character holds just 6 bits and cannot form a byte. Whitespace is skipped, even
  // between padding signs, and nothing may follow the padding.
  const DecodeCase cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zg", "f"},
      {"Zm8=", "fo"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"Zm9v\r\nYmFy", "foobar"},
      {" Zm 9v\t", "foo"},
      {"Zg==\n", "f"},
      {"Zg = =", "f"},
      {"-_8=", "\xfb\xff"},
      {"+/8=", "\xfb\xff"},
      {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Z", std::nullopt},
      {"Zm9vY", std::nullopt},
      {"Zm9v=", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm9v!", std::nullopt},
      {"Zm9v\xc3\xa9", std::nullopt},
      {"data:;base64,Zm9v", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text), c.bytes) << '"' << c.text << '"';
}

// Long inputs go through the vector kernel; what it cannot take (line
// breaks, the URL-safe alphabet, a bad character) the rest of the decoder must.
TEST(Base64, LongInputsWithOddCharacters) {
  const std::string bytes = randomBytes(3000, 7);
  const std::string text = base64Encode(bytes);

  std::string wrapped;
  // The 3000 bytes encode to 4000 characters, giving 52 full lines and a last one of 48, which
  // substr shortens by itself.
  for (std::size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
  EXPECT_EQ(base64Decode(wrapped), bytes);

  std::string urlSafe = text;
  for (auto& c : urlSafe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  EXPECT_EQ(base64Decode(urlSafe), bytes);

  // The positions run from the start of the text into its last 8 characters, so the refusal is
  // tested near both ends and in the middle.
  for (std::size_t at : {std::size_t{5}, std::size_t{40}, std::size_t{2000}, text.size() - 6}) {
    std::string bad = text;
    bad[at] = '*';
    EXPECT_EQ(base64Decode(bad), std::nullopt) << at;
  }
}

TEST(Base64, DataUrls) {
  // The scheme and the base64 marker match in either case, and other parameters may stand before
  // the marker. A data URL without the marker is refused rather than read as plain text.
  const DecodeCase cases[] = {
      {"Zm9v", "foo"},
      {"data:application/octet-stream;base64,Zm9v", "foo"},
      {"DATA:;BASE64,Zm9v", "foo"},
      {"data:text/plain;charset=utf-8;base64,Zm9v", "foo"},
      {"data:;base64,", ""},
      {"data:text/plain,foo", std::nullopt},
      {"data:Zm9v", std::nullopt},
      {"data:;base64,@@", std::nullopt},
      {"not base64", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeBase64OrDataUrl(c.text), c.bytes) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace cabinet::files
