/*
 * Converts content between the bytes of a file and the UTF-8 text or Base64 of a call. For
 * writing, readDataToWrite wraps the call's data and encode later yields the bytes, once it is
 * known whether they start the file. For reading, decodeText checks each piece and returns UTF-8,
 * while TextPosition passes the UTF-16 byte order from one piece to the next. Text that does not
 * fit its encoding gives nothing rather than replacement characters.
 */
#include "encodings.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

#include "cabinet/files/base64.h"

namespace cabinet::files {
namespace {

// Conversions write through a pointer into output sized for the worst case,
// then trim: no per-character growth checks.

char* putUnit(char* out, std::uint32_t unit) {
  // Low byte first whatever the machine: 0xFEFF is written as FF FE.
  out[0] = static_cast<char>(unit & 0xFF);
  out[1] = static_cast<char>(unit >> 8);
  return out + 2;
}

// The caller must have room for up to four bytes and must have joined surrogates already. U+20AC,
// for instance, becomes E2 82 AC.
char* putUtf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | cp >> 6);
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | cp >> 12);
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | cp >> 18);
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Four units of UTF-16 in a 64-bit word, all below 0x80.
bool fourAsciiUnits(const char* p, bool bigEndian) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  // On a little-endian machine the first byte lands lowest in the word. Each mask demands zero in
  // a unit's high byte and a clear top bit in its low byte, so it changes with the text's byte
  // order.
  const std::uint64_t mask = bigEndian ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull;
  return (word & mask) == 0;
}

std::optional<std::string> utf8FromUtf16(std::string_view bytes, TextPosition& position) {
  std::size_t start = 0;
  if (position.atFileStart && bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
      position.bigEndian = false;
      start = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
      position.bigEndian = true;
      start = 2;
    }
  }
  // Cleared even when no mark was found, so FF FE at the start of a later piece is read as a
  // character.
  position.atFileStart = false;
  if ((bytes.size() - start) % 2 != 0) return std::nullopt;
  const bool big = position.bigEndian;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  auto unitAt = [&](std::size_t at) {
    const auto lo = static_cast<unsigned char>(p[at + (big ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(p[at + (big ? 0 : 1)]);
    return static_cast<std::uint32_t>(hi << 8 | lo);
  };
  // First pass: check and measure, so the text is allocated once, exactly.
  std::size_t size = 0;
  for (std::size_t i = start; i < n; i += 2) {
    if (i + 8 <= n && fourAsciiUnits(p + i, big)) {
      size += 4;
      i += 6;
      continue;
    }
    const std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A pair cut off by the end of the piece is refused, like a half without its partner.
      if (i + 4 > n) return std::nullopt;
      const std::uint32_t low = unitAt(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      size += 4;
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  std::string out(size, '\0');
  char* o = out.data();
  // Repeats the first pass step for step without its checks; a change to one must be made to the
  // other, or the output no longer matches its exact allocation.
  for (std::size_t i = start; i < n; i += 2) {
    if (i + 8 <= n && fourAsciiUnits(p + i, big)) {
      for (int k = 0; k < 4; ++k) *o++ = p[i + 2 * k + (big ? 1 : 0)];
      i += 6;
      continue;
    }
    const std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      o = putUtf8(o, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
      i += 2;
    } else {
      o = putUtf8(o, unit);
    }
  }
  return out;
}

}  // namespace

Encoding readEncoding(const bridge::Call& call) {
  const auto name = call.getString("encoding");
  if (!name) return Encoding::Binary;
  if (*name == "ascii") return Encoding::Ascii;
  if (*name == "utf16") return Encoding::Utf16;
  return Encoding::Utf8;
}

std::string_view encodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Ascii:
      return "ascii";
    case Encoding::Utf16:
      return "utf16";
    default:
      return "utf8";
  }
}

DataToWrite DataToWrite::bytes(std::string bytes) {
  DataToWrite data;
  data.owned_ = std::move(bytes);
  return data;
}

DataToWrite DataToWrite::text(std::string_view text, Encoding encoding) {
  DataToWrite data;
  data.encoding_ = encoding;
  data.text_ = text;
  return data;
}

// Binary and UTF-16 results point into owned_, so they last no longer than this object, and a
// further UTF-16 encode replaces them. ASCII and UTF-8 results are the caller's text itself, whose
// bytes need no change.
std::optional<std::string_view> DataToWrite::encode(bool startsFile) {
  switch (encoding_) {
    case Encoding::Binary:
      return std::string_view(owned_);
    case Encoding::Ascii:
      if (!isAscii(text_)) return std::nullopt;
      return text_;
    case Encoding::Utf8:
      return text_;
    case Encoding::Utf16:
      owned_ = utf16FromUtf8(text_, startsFile);
      return std::string_view(owned_);
  }
  return std::nullopt;
}

std::optional<DataToWrite> readDataToWrite(const bridge::Call& call) {
  const bridge::Json* data = call.getValue("data");
  if (data == nullptr || !data->is_string()) return std::nullopt;
  // This must stay a reference: the DataToWrite made from it for text keeps a view into this
  // string.
  const auto& text = data->get_ref<const std::string&>();
  if (call.getString("encoding")) return DataToWrite::text(text, readEncoding(call));
  auto bytes = files::decodeBase64OrDataUrl(text);
  if (!bytes) return std::nullopt;
  return DataToWrite::bytes(std::move(*bytes));
}

// Valid ASCII and UTF-8 bytes are moved into the result unchanged, since ASCII is already UTF-8;
// only UTF-16 is converted and uses position.
std::optional<std::string> decodeText(std::string&& bytes, Encoding encoding,
                                      TextPosition& position) {
  switch (encoding) {
    case Encoding::Ascii:
      if (!isAscii(bytes)) return std::nullopt;
      return std::move(bytes);
    case Encoding::Utf16:
      return utf8FromUtf16(bytes, position);
    default:
      if (!simdjson::validate_utf8(bytes.data(), bytes.size())) return std::nullopt;
      return std::move(bytes);
  }
}

std::string utf16FromUtf8(std::string_view text, bool byteOrderMark) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // One unit per character, two for those of four bytes.
  std::size_t units = 0;
  // Continuation bytes add nothing and a lead byte from 0xF0 adds two: 61 E2 82 AC F0 9F 98 80
  // counts 1 + 1 + 2 = 4 units, so 8 bytes of output.
  for (std::size_t i = 0; i < n; ++i) units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
  std::string out((units + (byteOrderMark ? 1 : 0)) * 2, '\0');
  char* o = out.data();
  if (byteOrderMark) o = putUnit(o, 0xFEFF);
  for (std::size_t i = 0; i < n;) {
    if (i + 8 <= n && isAscii(text.substr(i, 8))) {
      for (int k = 0; k < 8; ++k) o = putUnit(o, p[i + k]);
      i += 8;
      continue;
    }
    std::uint32_t cp = p[i];
    std::size_t length = 1;
    if (cp >= 0xF0 && i + 3 < n) {
      cp = (cp & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
      length = 4;
    } else if (cp >= 0xE0 && i + 2 < n) {
      cp = (cp & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
      length = 3;
    } else if (cp >= 0xC0 && i + 1 < n) {
      cp = (cp & 0x1F) << 6 | (p[i + 1] & 0x3F);
      length = 2;
    }
    i += length;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
      // DE00.
      cp -= 0x10000;
      o = putUnit(o, 0xD800 + (cp >> 10));
      o = putUnit(o, 0xDC00 + (cp & 0x3FF));
    } else {
      o = putUnit(o, cp);
    }
  }
  return out;
}

// Gathers the bytes with OR and tests the top bits once at the end, so there is no early exit.
// Empty input counts as ASCII.
bool isAscii(std::string_view bytes) noexcept {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080ull) == 0;
}

}  // namespace cabinet::files
