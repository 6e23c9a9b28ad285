// Base64 and data-URL decoding of page-given text. Whatever the decoder
// accepts must round-trip, and it must agree with a plain reference of the
// documented grammar, so the vector paths cannot drift from the scalar rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cabinet/files/base64.h"

namespace {

using cabinet::files::base64Decode;
using cabinet::files::base64Encode;
using cabinet::files::decodeBase64OrDataUrl;

// abort() ends the process, which libFuzzer reports as a crash along with the input that caused
// it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Takes the standard and the URL-safe alphabet alike, even mixed in one text. Everything else
// gives -1, including "=" and white space, which referenceDecode handles before it asks.
int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Both alphabets, white space skipped anywhere, "=" only in a final run that
// completes the last group, padding optional, a lone final character refused.
std::optional<std::string> referenceDecode(std::string_view text) {
  std::string data;
  std::size_t pads = 0;
  for (unsigned char c : text) {
    if (isSpace(c)) continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    // Once a "=" has been seen, only more "=" or white space may follow, so "QQ==QQ==" is refused.
    if (pads > 0 || sextet(c) < 0) return std::nullopt;
    data.push_back(static_cast<char>(c));
  }
  const std::size_t tail = data.size() % 4;
  // One leftover character carries 6 bits, too few for a byte.
  if (tail == 1) return std::nullopt;
  // Padding must fill the last group to four: "QQ==" (2+2) and "QUI=" (3+1) pass, while "QQ=",
  // "QUJD=" and a lone "=" fail.
  if (pads > 0 && (tail < 2 || tail + pads != 4)) return std::nullopt;
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : data) {
    // Bits already written are never masked off; they shift out of the unsigned word harmlessly,
    // as at most 12 are still needed. For "QQ", acc is 16 * 64 + 16 = 1040, and 1040 >> 4 gives
    // 65, "A".
    acc = acc << 6 | static_cast<std::uint32_t>(sextet(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Leftover bits are dropped unchecked, so "QR" decodes to "A" just as "QQ" does. Hence round
  // trips start from bytes, not from the text.
  return out;
}

std::string referenceEncode(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to uint8_t comes first because a signed char of 0x80 or above would otherwise smear
    // ones over its neighbours.
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                      std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    // No mask is needed, as v stays below 2^24. A lone "A" gives "QQ==".
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

void checkRoundTrip(const std::string& bytes) {
  const std::string encoded = base64Encode(bytes);
  if (encoded != referenceEncode(bytes)) fail("encoder differs from the reference");
  const auto again = base64Decode(encoded);
  if (!again || *again != bytes) fail("decode(encode(bytes)) != bytes");
  const auto viaDataUrl = decodeBase64OrDataUrl("data:application/octet-stream;base64," + encoded);
  if (!viaDataUrl || *viaDataUrl != bytes) fail("data URL of encode(bytes) does not decode back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto decoded = base64Decode(text);
  const auto reference = referenceDecode(text);
  if (decoded.has_value() != reference.has_value()) fail("acceptance differs from the reference");
  if (decoded && *decoded != *reference) fail("decoded bytes differ from the reference");
  if (decoded) checkRoundTrip(*decoded);

  const auto either = decodeBase64OrDataUrl(text);
  // Checked one way only: a data URL may decode here though plain Base64 refuses its ":".
  if (decoded && either != decoded) fail("plain Base64 decodes differently via the data-URL path");
  if (either) checkRoundTrip(*either);

  // The input's bytes themselves, as the data a game writes.
  checkRoundTrip(std::string(text));
  return 0;
}
