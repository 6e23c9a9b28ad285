#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cabinet/bridge/call.h"

namespace cabinet::files {

// How content crosses the bridge: binary as Base64 text, or text in one of
// three character encodings.
enum class Encoding { Binary, Ascii, Utf8, Utf16 };

// "encoding": absent is binary; "ascii", "utf16" and "utf8" exactly; any other
// text is UTF-8.
Encoding readEncoding(const bridge::Call& call);

// "ascii", "utf8" or "utf16", as messages name them.
std::string_view encodingName(Encoding encoding);

// The data to write of writeFile and appendFile: decoded bytes (binary), or
// the text of "data" with its encoding. Text is viewed in the call's options,
// not copied; the call must outlive it.
class DataToWrite {
 public:
  static DataToWrite bytes(std::string bytes);
  static DataToWrite text(std::string_view text, Encoding encoding);

  Encoding encoding() const noexcept { return encoding_; }
  // The bytes to put in the file, or nothing when the text cannot be
  // represented in its encoding. A UTF-16 text starting a file gets a
  // byte-order mark; one appended to a file does not.
  std::optional<std::string_view> encode(bool startsFile);

 private:
  Encoding encoding_ = Encoding::Binary;
  std::string_view text_;
  std::string owned_;
};

// "data" and "encoding"; nothing when "data" is absent or, for binary, is
// neither Base64 nor a Base64 data URL.
std::optional<DataToWrite> readDataToWrite(const bridge::Call& call);

// Where a piece being decoded lies: UTF-16 honours a byte-order mark only at
// the start of the file, and what it said holds for the pieces that follow.
struct TextPosition {
  bool atFileStart = true;
  bool bigEndian = false;
};

// Bytes read from a file as text in `encoding`, as UTF-8; nothing when they
// are not valid text in it. ASCII refuses bytes above 127.
std::optional<std::string> decodeText(std::string&& bytes, Encoding encoding,
                                      TextPosition& position);

// Text of the page (valid UTF-8) as UTF-16 little-endian.
std::string utf16FromUtf8(std::string_view text, bool byteOrderMark);

bool isAscii(std::string_view bytes) noexcept;

}  // namespace cabinet::files
