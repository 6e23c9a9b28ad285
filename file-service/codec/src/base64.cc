// Base64 of our own: no Debian library encodes and decodes as fast as OpenSSL
// does, and the bridge needs better. Bulk goes through the AVX2 kernels when
// the CPU has them; the portable code uses wide tables (12 bits per lookup when
// encoding, one 32-bit table per character position when decoding).
#include "cabinet/files/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base64_simd.h"

namespace cabinet::files {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr std::uint8_t kBad = 0xFF;
constexpr std::uint8_t kSpace = 0xFE;
constexpr std::uint8_t kPad = 0xFD;

// Character -> 6-bit value, both alphabets; or kBad, kSpace, kPad.
constexpr std::array<std::uint8_t, 256> makeValues() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = kBad;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = std::uint8_t(i);
  values['-'] = 62;
  values['_'] = 63;
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) values[c] = kSpace;
  values['='] = kPad;
  return values;
}
constexpr auto kValues = makeValues();

// Two output characters for every 12-bit group.
constexpr std::array<std::uint16_t, 4096> makePairs() {
  std::array<std::uint16_t, 4096> pairs{};
  for (int i = 0; i < 4096; ++i) {
    const auto first = static_cast<std::uint8_t>(kAlphabet[i >> 6]);
    const auto second = static_cast<std::uint8_t>(kAlphabet[i & 63]);
    pairs[i] = kLittle ? std::uint16_t(first | second << 8) : std::uint16_t(first << 8 | second);
  }
  return pairs;
}
constexpr auto kPairs = makePairs();

// Per character position, the bits it contributes to the three output bytes as
// they lie in memory; a bad character sets the top byte.
constexpr std::uint32_t kBadBits = kLittle ? 0xFF000000u : 0x000000FFu;
constexpr std::uint32_t placeBytes(std::uint32_t value24) {
  const std::uint32_t b0 = value24 >> 16, b1 = (value24 >> 8) & 0xFF, b2 = value24 & 0xFF;
  return kLittle ? (b0 | b1 << 8 | b2 << 16) : (b0 << 24 | b1 << 16 | b2 << 8);
}
constexpr std::array<std::array<std::uint32_t, 256>, 4> makeQuadTables() {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (int pos = 0; pos < 4; ++pos) {
    for (int c = 0; c < 256; ++c) {
      const std::uint8_t v = kValues[c];
      tables[pos][c] = v < 64 ? placeBytes(std::uint32_t(v) << (18 - 6 * pos)) : kBadBits;
    }
  }
  return tables;
}
constexpr auto kQuad = makeQuadTables();

// A fact about the CPU, probed once.
bool useAvx2() {
  static const bool has = detail::cpuHasAvx2();
  return has;
}

void encodeScalar(const unsigned char* in, std::size_t size, char* out) noexcept {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
    std::memcpy(out, &kPairs[v >> 12], 2);
    std::memcpy(out + 2, &kPairs[v & 0xFFF], 2);
    out += 4;
  }
  const std::size_t rest = size - i;
  if (rest == 0) return;
  const std::uint32_t v =
      std::uint32_t(in[i]) << 16 | (rest == 2 ? std::uint32_t(in[i + 1]) << 8 : 0);
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

}  // namespace

std::size_t base64EncodedSize(std::size_t byteCount) noexcept {
  return (byteCount + 2) / 3 * 4;
}

void base64EncodeInto(const unsigned char* bytes, std::size_t size, char* out) noexcept {
  std::size_t done = 0;
  if (useAvx2()) done = detail::encodeAvx2(bytes, size, out);
  encodeScalar(bytes + done, size - done, out + done / 3 * 4);
}

std::string base64Encode(std::string_view bytes) {
  std::string out(base64EncodedSize(bytes.size()), '\0');
  base64EncodeInto(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

std::size_t base64DecodeCapacity(std::size_t textSize) noexcept {
  // Every character being data, plus the vector kernel's overrun.
  return textSize / 4 * 3 + 3 + 8;
}

std::optional<std::size_t> base64DecodeInto(std::string_view text, unsigned char* out) noexcept {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  unsigned char* o = out;

  std::size_t i = 0;
  std::uint32_t quantum = 0;
  int count = 0;             // characters in `quantum`
  bool trySimd = useAvx2();  // again after skipped white space
  while (true) {
    if (count == 0) {
      if (trySimd && size - i >= 32) {
        const std::size_t used = detail::decodeAvx2(text.data() + i, size - i, o);
        i += used;
        o += used / 4 * 3;
        trySimd = false;
      }
      while (size - i >= 4) {
        const std::uint32_t x =
            kQuad[0][in[i]] | kQuad[1][in[i + 1]] | kQuad[2][in[i + 2]] | kQuad[3][in[i + 3]];
        if (x & kBadBits) break;
        std::memcpy(o, &x, 4);  // the fourth byte is overwritten next
        o += 3;
        i += 4;
      }
    }
    if (i >= size) break;
    const std::uint8_t v = kValues[in[i++]];
    if (v == kSpace) {
      trySimd = useAvx2();
      continue;
    }
    if (v == kBad) return std::nullopt;
    if (v == kPad) {
      // Only padding and white space may follow, and it must complete the quantum.
      int pads = 1;
      for (; i < size; ++i) {
        const std::uint8_t w = kValues[in[i]];
        if (w == kPad) {
          ++pads;
        } else if (w != kSpace) {
          return std::nullopt;
        }
      }
      if (count < 2 || count + pads != 4) return std::nullopt;
      break;
    }
    quantum = quantum << 6 | v;
    if (++count == 4) {
      o[0] = std::uint8_t(quantum >> 16);
      o[1] = std::uint8_t(quantum >> 8);
      o[2] = std::uint8_t(quantum);
      o += 3;
      quantum = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (count >= 2) {
    quantum <<= 6 * (4 - count);
    *o++ = std::uint8_t(quantum >> 16);
    if (count == 3) *o++ = std::uint8_t(quantum >> 8);
  }
  return static_cast<std::size_t>(o - out);
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out(base64DecodeCapacity(text.size()), '\0');
  const auto size = base64DecodeInto(text, reinterpret_cast<unsigned char*>(out.data()));
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

}  // namespace cabinet::files
