#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cabinet::files {

// Base64 of RFC 4648: standard alphabet, "=" padding, no line breaks.
std::size_t base64EncodedSize(std::size_t byteCount) noexcept;
// Writes exactly base64EncodedSize(size) characters to `out`.
void base64EncodeInto(const unsigned char* bytes, std::size_t size, char* out) noexcept;
std::string base64Encode(std::string_view bytes);

// Decodes Base64 text. Accepted: the standard and the URL-safe alphabet, ASCII
// white space anywhere (skipped), padding present or left out. Refused: any
// other character, "=" before the end, a lone final character.
std::optional<std::string> base64Decode(std::string_view text);

// The same into `out`, which holds at least base64DecodeCapacity(text.size())
// bytes; returns the number of bytes decoded.
std::size_t base64DecodeCapacity(std::size_t textSize) noexcept;
std::optional<std::size_t> base64DecodeInto(std::string_view text, unsigned char* out) noexcept;

// Base64 text as above, or a data URL (RFC 2397) whose data is Base64:
// "data:[<media type>][;<parameter>]*;base64,<data>" ("data:" and ";base64"
// in any case). A data URL without ";base64" is refused.
std::optional<std::string> decodeBase64OrDataUrl(std::string_view text);

}  // namespace cabinet::files
