#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabinet::base {

// ASCII only, whatever the locale: protocol words (schemes, hosts, header
// names and tokens, file suffixes) are compared this way.
constexpr char asciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() &&
         equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// `text` without the `blanks` at either end: spaces and tabs unless told.
constexpr std::string_view trim(std::string_view text, std::string_view blanks = " \t") noexcept {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// One character of UTF-8 text: its code point and how many bytes it takes. A
// byte that starts no well-formed sequence (overlong forms and encoded
// surrogates included) is one character of its own, marked not `valid`.
struct Utf8Character {
  char32_t code = 0;
  std::size_t size = 1;
  bool valid = false;
};

constexpr Utf8Character decodeUtf8(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t size = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((lead & 0xe0) == 0xc0) {
    size = 2, code = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    size = 3, code = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    size = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {lead, 1, false};
  }
  if (text.size() - at < size) return {lead, 1, false};
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return {lead, 1, false};
    code = (code << 6) | (byte(i) & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
    return {lead, 1, false};
  return {code, size, true};
}

// C0 and C1 controls and DEL (Unicode's general category Cc).
constexpr bool isControlCharacter(char32_t code) noexcept {
  return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

// Code points Unicode keeps out of interchange: U+FDD0..U+FDEF and the last
// two of every plane. XML and many readers refuse them.
constexpr bool isNoncharacter(char32_t code) noexcept {
  return (code >= 0xfdd0 && code <= 0xfdef) || ((code & 0xfffe) == 0xfffe && code <= 0x10ffff);
}

// The first character of `text` that a reader of text should not meet: a
// control other than those in `allowed`, a noncharacter, or a byte that is not
// UTF-8 (as its own value). Nothing when the text is clean.
inline std::optional<char32_t> firstUnreadableCharacter(std::string_view text,
                                                        std::u32string_view allowed = {}) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = decodeUtf8(text, at);
    if (!c.valid || isNoncharacter(c.code) ||
        (isControlCharacter(c.code) && allowed.find(c.code) == std::u32string_view::npos))
      return c.code;
    at += c.size;
  }
  return std::nullopt;
}

// "U+FFFE": a code point as Unicode names it.
inline std::string codePointName(char32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t rest = code; rest != 0 || digits.size() < 4; rest >>= 4)
    digits.insert(digits.begin(), kHex[rest & 0xf]);
  return "U+" + digits;
}

// `text` safe to print as it stands on a terminal or in one log line: control
// characters as escapes (\n, \t, \r, \u001b, \u009b) and bytes that are not
// UTF-8 as \xNN; everything else, backslashes included, as it is.
inline std::string escapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = decodeUtf8(text, at);
    if (!c.valid) {
      out += "\\x";
      out += kHex[(c.code >> 4) & 0xf];
      out += kHex[c.code & 0xf];
    } else if (c.code == '\n') {
      out += "\\n";
    } else if (c.code == '\t') {
      out += "\\t";
    } else if (c.code == '\r') {
      out += "\\r";
    } else if (isControlCharacter(c.code)) {
      out += "\\u00";
      out += kHex[(c.code >> 4) & 0xf];
      out += kHex[c.code & 0xf];
    } else {
      out.append(text.substr(at, c.size));
    }
    at += c.size;
  }
  return out;
}

// Outside text (a page's URL) for one line of the shell's log: as
// escapeControls, with a backslash doubled too so that no text can pass for
// an escape, and cut past `maxBytes` ("...").
inline std::string logSafeText(std::string_view text, std::size_t maxBytes = 512) {
  std::string doubled;
  for (char c : text.substr(0, maxBytes)) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  std::string out = escapeControls(doubled);
  if (text.size() > maxBytes) out += "...";
  return out;
}

// What begins a log line that goes on from the one before it (a line break
// inside one message, a long line cut in two): no program's own line starts
// so, so a message cannot pass one of its lines for another program's.
inline constexpr std::string_view kContinuedLineMark = "  | ";

// One message of outside text (a page's console line) as lines of a log,
// each as escapeControls leaves it, every line after the first marked as
// going on; no '\n' at the end.
inline std::string logSafeLines(std::string_view message) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t end = message.find('\n', from);
    if (from > 0) out += '\n', out += kContinuedLineMark;
    out += escapeControls(message.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) return out;
    from = end + 1;
  }
}

// How many single-byte edits (insert, delete, replace, swap two neighbours)
// turn `a` into `b`, ignoring ASCII case: how near a typo is to a word.
inline std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::string x = asciiLower(a), y = asciiLower(b);
  // Three rows of the optimal string alignment table.
  std::vector<std::size_t> before(y.size() + 1), last(y.size() + 1), row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return last[y.size()];
}

}  // namespace cabinet::base
