#include "encodings.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

#include "cabinet/bridge/base64.h"

namespace cabinet::files {
namespace {

void putUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

void putUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<std::string> utf8FromUtf16(std::string_view bytes, TextPosition& position) {
  std::size_t i = 0;
  if (position.atFileStart && bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
      position.bigEndian = false;
      i = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
      position.bigEndian = true;
      i = 2;
    }
  }
  position.atFileStart = false;
  if ((bytes.size() - i) % 2 != 0) return std::nullopt;
  const bool big = position.bigEndian;
  auto unitAt = [&](std::size_t at) {
    const auto lo = static_cast<unsigned char>(bytes[at + (big ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(bytes[at + (big ? 0 : 1)]);
    return static_cast<std::uint32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve((bytes.size() - i) / 2 * 3 / 2);
  for (; i < bytes.size(); i += 2) {
    const std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 4 > bytes.size()) return std::nullopt;
      const std::uint32_t low = unitAt(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      putUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      putUtf8(out, unit);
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
  const auto& text = data->get_ref<const std::string&>();
  if (call.getString("encoding")) return DataToWrite::text(text, readEncoding(call));
  auto bytes = bridge::decodeBase64OrDataUrl(text);
  if (!bytes) return std::nullopt;
  return DataToWrite::bytes(std::move(*bytes));
}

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
  std::string out;
  out.reserve(text.size() * 2 + 2);
  if (byteOrderMark) putUnit(out, 0xFEFF);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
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
      cp -= 0x10000;
      putUnit(out, 0xD800 + (cp >> 10));
      putUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      putUnit(out, cp);
    }
  }
  return out;
}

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
