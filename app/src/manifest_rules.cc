/*
 * Checks text values against fixed tables and small hand-written grammars, and hands the tables
 * out as read-only spans. The character helpers at the top carry the web address and licence
 * checks, which answer yes or no. URL schemes are judged in two separate parts: isUrlScheme looks
 * at the form alone, and urlSchemeRefusal answers with the reason a scheme is turned down, its
 * length limits read from the manifest key table. Nothing here keeps state between calls, so the
 * checks can run in any order.
 */
#include "manifest_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "manifest.h"
#include "manifest_keys.h"

namespace cabinet::app {
namespace {

// Schemes of the web and of the system: a game claiming one would take every
// such link from the browser, the mail program or the store.
constexpr auto kReservedSchemes = std::to_array<std::string_view>({
    "about", "afp",    "apt",     "appstream", "bitcoin",     "blob",   "callto",   "chrome",
    "cid",   "data",   "dav",     "davs",      "dns",         "ed2k",   "facetime", "fax",
    "feed",  "file",   "flatpak", "ftp",       "ftps",        "geo",    "git",      "gopher",
    "http",  "https",  "im",      "intent",    "irc",         "ircs",   "itms",     "javascript",
    "jar",   "ldap",   "ldaps",   "magnet",    "mailto",      "market", "mid",      "mms",
    "news",  "nfs",    "nntp",    "rdp",       "resource",    "rtsp",   "sftp",     "sip",
    "sips",  "skype",  "smb",     "sms",       "snap",        "ssh",    "steam",    "svn",
    "tel",   "telnet", "urn",     "vbscript",  "view-source", "vnc",    "webcal",   "ws",
    "wss",   "xmpp",
});

// freedesktop's additional categories under Game.
constexpr std::array<std::string_view, 15> kGameCategories{
    "ActionGame", "AdventureGame", "ArcadeGame",   "BoardGame",   "BlocksGame",
    "CardGame",   "KidsGame",      "LogicGame",    "RolePlaying", "Shooter",
    "Simulation", "SportsGame",    "StrategyGame", "Amusement",   "Emulator"};

// Open Age Ratings Service 1.1.
constexpr std::array<std::string_view, 27> kContentRatingIds{
    "violence-cartoon", "violence-fantasy",     "violence-realistic", "violence-bloodshed",
    "violence-sexual",  "violence-desecration", "violence-slavery",   "violence-worship",
    "drugs-alcohol",    "drugs-narcotics",      "drugs-tobacco",      "sex-nudity",
    "sex-themes",       "sex-homosexuality",    "sex-prostitution",   "sex-adultery",
    "sex-appearance",   "language-profanity",   "language-humor",     "language-discrimination",
    "social-chat",      "social-info",          "social-audio",       "social-location",
    "social-contacts",  "money-purchasing",     "money-gambling"};
constexpr std::array<std::string_view, 4> kContentRatingValues{"none", "mild", "moderate",
                                                               "intense"};
// Matched against the start of a scheme, so "web+game" is refused though no list names it whole.
constexpr std::array<std::string_view, 3> kReservedSchemePrefixes{"web+", "ms-", "x-"};

// Exact, case-sensitive match; a template because the tables differ in length.
template <typename List>
bool contains(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Character classes of the rules below (ASCII only).
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool isAlnum(char c) {
  return isDigit(c) || isLower(c) || (c >= 'A' && c <= 'Z');
}
// True for empty text, so callers that need at least one character test for that themselves.
bool allOf(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return isAlnum(c) || extra.find(c) != std::string_view::npos; });
}

// An SPDX licence identifier: A-Z a-z 0-9 first, then those and . -, maybe a final +.
bool isSpdxId(std::string_view text) {
  // Takes off one plus only: "GPL-2.0+" passes as "GPL-2.0", while "GPL-2.0++" still holds a plus
  // and is refused. A lone "+" leaves nothing and fails the empty test.
  if (text.ends_with("+")) text.remove_suffix(1);
  return !text.empty() && isAlnum(text[0]) && allOf(text, ".-");
}

}  // namespace

// http(s)://HOST[:PORT][/PATH], the path without spaces, quotes, < > or \.
bool isWebUrl(std::string_view text, bool httpsOnly) {
  std::string_view rest;
  if (text.starts_with("https://"))
    rest = text.substr(8);
  else if (!httpsOnly && text.starts_with("http://"))
    rest = text.substr(7);
  else
    return false;
  const std::size_t hostEnd = rest.find_first_of(":/");
  const std::string_view host = rest.substr(0, hostEnd);
  // Only letters, digits, dots and hyphens pass, so user names before an @, bracketed IPv6
  // addresses and a query directly after the host are refused.
  if (host.empty() || !allOf(host, ".-")) return false;
  rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  if (rest.starts_with(":")) {
    const std::size_t portEnd = rest.find('/');
    // The count leaves out the colon: for ":8080/a" the slash is at 5 and the port is the 4
    // characters after the colon. Without a slash, npos takes everything to the end.
    const std::string_view port =
        rest.substr(1, portEnd == std::string_view::npos ? portEnd : portEnd - 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) return false;
    rest = portEnd == std::string_view::npos ? std::string_view() : rest.substr(portEnd);
  }
  return std::none_of(rest.begin(), rest.end(), [](char c) {
    // Unsigned, so that bytes from 0x80 up (UTF-8 in a path) do not compare as negative and fall
    // under the 0x20 limit.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\';
  });
}

bool isContentRatingValue(std::string_view text) {
  return contains(kContentRatingValues, text);
}

// SPDX: identifiers, "LicenseRef-" ones, a trailing "+", AND/OR/WITH, brackets.
bool isSpdxExpression(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (c == ' ' || c == '(' || c == ')') {
      // The exchange also empties the token for the next word; the test before it keeps runs of
      // spaces from making empty tokens.
      if (!token.empty()) tokens.push_back(std::exchange(token, {}));
      if (c != ' ') tokens.emplace_back(1, c);
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  int depth = 0;
  // True where an identifier or "(" must come next, false where an operator or ")" must. "(MIT OR
  // Zlib)" goes true, true, false, true, false, false, and ends at depth 0.
  bool wantOperand = true;
  for (const std::string& t : tokens) {
    if (t == "(") {
      if (!wantOperand) return false;
      ++depth;
    } else if (t == ")") {
      // Refuses "()" and "(MIT OR)", where an operand is still due, and "MIT)", which takes the
      // depth to -1.
      if (wantOperand || --depth < 0) return false;
    } else if (t == "AND" || t == "OR" || t == "WITH") {
      if (wantOperand) return false;
      wantOperand = true;
    } else {
      // Operators count in capitals only: in "MIT or Zlib" the "or" is read as a second identifier
      // in a row and refused.
      if (!wantOperand || !isSpdxId(t)) return false;
      wantOperand = false;
    }
  }
  // Refuses a dangling operator, as in "MIT AND", and a bracket left open.
  return !tokens.empty() && !wantOperand && depth == 0;
}

bool isUrlScheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // The 0x80 bound keeps a locale from letting further letters in; it covers the first character
    // too, which this loop visits again.
    return (c < 0x80 && std::isalnum(c)) || c == '+' || c == '-' || c == '.';
  });
}

// Answers nullopt for a scheme it accepts, otherwise the end of a sentence about the scheme. The
// first rule broken decides the text: "http" is told it is reserved, "HTTP" misses that
// case-sensitive list and is told about lower case.
std::optional<std::string> urlSchemeRefusal(std::string_view scheme) {
  if (contains(kReservedSchemes, scheme) ||
      std::any_of(kReservedSchemePrefixes.begin(), kReservedSchemePrefixes.end(),
                  [&](std::string_view prefix) { return scheme.starts_with(prefix); }))
    return "belongs to the web or the system, not to one game";
  if (std::any_of(scheme.begin(), scheme.end(), [](char c) { return std::isupper(c); }))
    return "must be in lower case (schemes are compared without case)";
  if (std::any_of(scheme.begin(), scheme.end(), [](char c) { return std::isdigit(c); }))
    return "holds a digit: Debian 12's xdg-open takes such a link for a file name";
  const ManifestKey& key = *findManifestKey("urlSchemes");
  if (scheme.size() < key.shortest || scheme.size() > key.longest)
    return "must be " + std::to_string(key.shortest) + " to " + std::to_string(key.longest) +
           " characters long";
  return std::nullopt;
}

// The spans here and below view constants that last as long as the program, so callers may keep
// them.
std::span<const std::string_view> reservedUrlSchemes() {
  return kReservedSchemes;
}
std::span<const std::string_view> gameCategories() {
  return kGameCategories;
}
std::span<const std::string_view> contentRatingIds() {
  return kContentRatingIds;
}
std::span<const std::string_view> contentRatingValues() {
  return kContentRatingValues;
}
std::span<const std::string_view> reservedUrlSchemePrefixes() {
  return kReservedSchemePrefixes;
}

}  // namespace cabinet::app
