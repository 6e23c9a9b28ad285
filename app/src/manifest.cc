/*
 * Turns the text of a cabinet.json into a Manifest plus a list of problems, and a Manifest back
 * into JSON. readManifest fetches the bytes and hands them to parseManifest, which marks lone
 * surrogates, parses, and walks the object with readObject; a declared key's own reader then
 * stores its value or records a refusal through KeyRead. Problems gather in one ManifestProblems
 * and move into the reading at the end, so one bad key does not hide the next. The icon is looked
 * up last, since that needs the web root as well as the parsed value.
 */
#include "manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/text.h"
#include "cabinet/base/unique_fd.h"
#include "manifest_keys.h"

namespace cabinet::app {
namespace {

using Json = ManifestJson;

// Reads the parts of `object`, the value of `parent` ("" at the top): each key
// by its declaration, in file order; a key nobody declared is named.
void readObject(const Json& object, const std::string& parent, Manifest& manifest,
                ManifestProblems& problems) {
  // The recursion carries the dotted path down: "width" inside "window" is looked up as
  // "window.width". An unknown key is skipped with its whole value, so nothing below it is
  // reported on its own.
  for (const auto& [name, value] : object.items()) {
    const std::string path = parent.empty() ? name : parent + "." + name;
    const ManifestKey* key = findManifestKey(path);
    if (!key) {
      problems.unknownKey(path);
      continue;
    }
    KeyRead read(*key, value, manifest, problems);
    if (!key->isObjectOfParts()) {
      key->read(read);
    } else if (!value.is_object()) {
      read.mustBe("an object");
    } else {
      readObject(value, path, manifest, problems);
    }
  }
}

// Walks the key table rather than the manifest, calling itself for an object whose parts are
// declared as keys. Such an object is written even when none of its parts is set, so an empty
// manifest still gives an empty "window".
Json writeObject(const Manifest& manifest, std::string_view parent) {
  Json object = Json::object();
  for (const ManifestKey& key : manifestKeys()) {
    if (key.parent() != parent) continue;
    const std::string name(key.name());
    if (key.isObjectOfParts())
      object[name] = writeObject(manifest, key.path);
    else if (key.write)
      key.write(manifest, object, name);
  }
  return object;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The UTF-16 unit of the escape "\\uXXXX" at `at`, or -1.
long escapedUnit(std::string_view text, std::size_t at) {
  // The bound is checked first, so a caller may ask past the end of the text and get -1. Testing
  // the digits matters because stol would also take a sign, a space or "0x".
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  for (std::size_t i = at + 2; i < at + 6; ++i)
    if (!isHex(text[i])) return -1;
  return std::stol(std::string(text.substr(at + 2, 4)), nullptr, 16);
}

// JSON may escape half a surrogate pair, which no text holds and the JSON
// reader refuses, file and all. So that the refusal can name its key, each
// such escape becomes a noncharacter the file does not hold otherwise (which
// the text rules refuse); answers that mark, or 0 when there was none or no
// mark was free.
char32_t markLoneSurrogates(std::string& text) {
  std::vector<std::size_t> lone;
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A quote inside a string comes after a backslash and is skipped with it below, so a quote
    // seen here opens or closes a string.
    if (text[at] == '"') {
      inString = !inString;
    } else if (inString && text[at] == '\\') {
      const long unit = escapedUnit(text, at);
      if (unit >= 0xd800 && unit <= 0xdbff) {
        const long low = escapedUnit(text, at + 6);
        if (low >= 0xdc00 && low <= 0xdfff) {
          at += 11;
          continue;
        }
      }
      if (unit >= 0xd800 && unit <= 0xdfff) lone.push_back(at);
      at += unit >= 0 ? 5 : 1;
    }
  }
  if (lone.empty()) return 0;
  const std::string lower = base::asciiLower(text);
  for (char32_t mark = 0xfdd0; mark <= 0xfdef; ++mark) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string escape = std::string("\\ufd") + kHex[(mark >> 4) & 0xf] + kHex[mark & 0xf];
    const std::string raw = {'\xef', '\xb7', static_cast<char>(0x80 | (mark & 0x3f))};
    if (lower.find(escape) != std::string::npos || text.find(raw) != std::string::npos) continue;
    // Both escapes are six characters long, so the offsets collected above stay right and a JSON
    // fault found later keeps its line and column.
    for (std::size_t at : lone) text.replace(at, escape.size(), escape);
    return mark;
  }
  return 0;
}

// The last part of a dotted path.
std::string_view leaf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// The declared key a typo most likely meant: the nearest path by edit
// distance, within a bound that grows with the name; a known name in the
// wrong object ("fullscreen" for "window.fullscreen") counts as one edit.
const std::string_view* nearestManifestKey(std::string_view path) {
  // The bound follows the last part, not the whole path: up to 4 characters allow 1 edit, up to 8
  // allow 2, longer names 3. "titl" is within its bound of 1 from "title".
  const std::size_t length = leaf(path).size();
  std::size_t best = length <= 4 ? 1 : length <= 8 ? 2 : 3;
  const std::string_view* nearest = nullptr;
  for (const ManifestKey& key : manifestKeys()) {
    std::size_t distance = base::editDistance(path, key.path);
    if (distance > 1 && base::equalsIgnoringCase(leaf(path), key.name())) distance = 1;
    // `best` starts as the bound, which a first candidate may equal; after that a key must be
    // strictly nearer, so a tie goes to the one declared first.
    if (distance > best || (nearest && distance == best)) continue;
    best = distance;
    nearest = &key.path;
  }
  return nearest;
}

// Where the JSON reader gave up on `text`: "at line 3, column 1".
std::string jsonFaultPlace(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return "it is empty";
  std::size_t before = text.size();  // the bytes read before the fault
  try {
    [[maybe_unused]] const Json parsed = Json::parse(text);
  } catch (const Json::parse_error& error) {
    // `byte` counts from 1 and names the byte at fault, so one less was read before it; the clamp
    // keeps a fault at the end inside the text.
    before = std::min<std::size_t>(error.byte ? error.byte - 1 : 0, text.size());
  }
  const std::string_view read(text.data(), before);
  const std::size_t lineStart = read.rfind('\n');
  const std::size_t line = 1 + std::count(read.begin(), read.end(), '\n');
  const std::size_t column =
      lineStart == std::string_view::npos ? read.size() + 1 : read.size() - lineStart;
  return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// The key's declaration sets the weight: a bad store-only value does not stop the shell and is
// flagged for the packer, any other is an error. `path` may name a part deeper than the key, such
// as "releases.date".
void ManifestProblems::refuse(const ManifestKey& key, std::string_view path,
                              std::string_view message) {
  problems_.push_back(
      {std::string(path), !key.storeOnly, key.storeOnly, base::escapeControls(message)});
}

void ManifestProblems::warn(std::string_view path, std::string_view message) {
  problems_.push_back({std::string(path), false, false, base::escapeControls(message)});
}

void ManifestProblems::unknownKey(std::string_view path) {
  const std::string_view* near = nearestManifestKey(path);
  warn(path, "unknown key \"" + std::string(path) + "\" " +
                 (near ? "(did you mean \"" + std::string(*near) + "\"?)" : "(ignored)"));
}

void ManifestProblems::unreadable(std::string_view message) {
  problems_.push_back({"", true, false, base::escapeControls(message)});
}

// `what` has to read on after "must be", and the value found is added behind it: "a list, not
// true".
void KeyRead::mustBe(std::string_view path, std::string_view what, const Json& given) {
  breaks(path, std::string(what) + ", not " + givenValue(given));
}

void KeyRead::breaks(std::string_view path, std::string_view what) {
  problems_.refuse(key_, path, "\"" + std::string(path) + "\" must be " + std::string(what));
}

void KeyRead::missing(std::string_view path, std::string_view why) {
  problems_.refuse(key_, path, "\"" + std::string(path) + "\" is missing: " + std::string(why));
}

// A character no text holds as JSON escapes it (backslash, u, hex), or a
// byte that is no UTF-8 (backslash, x, hex).
std::string escapedCharacter(const base::Utf8Character& c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = c.valid ? "\\u" : "\\x";
  for (int shift = c.valid ? (c.code > 0xffff ? 16 : 12) : 4; shift >= 0; shift -= 4)
    out += kHex[(c.code >> shift) & 0xf];
  return out;
}

std::string givenValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: {
      // Long text is cut, and what the manifest may not hold is named.
      constexpr std::size_t kShown = 40;
      const std::string& text = value.get_ref<const std::string&>();
      std::string shown;
      std::size_t at = 0;
      // Text of up to 60 bytes is shown whole. Longer text stops at the first character boundary
      // at or after byte 40, so the cut does not fall inside a character.
      while (at < text.size() && (text.size() <= kShown + 20 || at < kShown)) {
        const base::Utf8Character c = base::decodeUtf8(text, at);
        if (!c.valid || base::isNoncharacter(c.code))
          shown += escapedCharacter(c);
        else
          shown.append(text, at, c.size);
        at += c.size;
      }
      if (at < text.size())
        return "text \"" + shown + "...\" (" + std::to_string(text.size()) + " characters)";
      return "text \"" + shown + "\"";
    }
    case Json::value_t::array:
      return value.empty() ? "an empty list" : "a list";
    case Json::value_t::object:
      return value.empty() ? "an empty object" : "an object";
    default:  // null, true, false, numbers as written
      return value.dump();
  }
}

void KeyRead::warnUnknown(std::string_view path) {
  problems_.unknownKey(path);
}

std::optional<std::string> KeyRead::text(bool lineBreaks) {
  // A key read through here has to declare `longest`: left at zero, it would refuse any text that
  // is not empty.
  const std::size_t most = key_.longest;
  if (!value.is_string()) {
    mustBe("text");
    return std::nullopt;
  }
  std::string text = value.get<std::string>();
  const std::string given =
      text.empty() ? "empty text" : std::to_string(text.size()) + " characters";
  if (lineBreaks) {
    if (std::string why = textRule(text, true); !why.empty()) {
      breaks(key_.path, why);
      return std::nullopt;
    }
    if (text.empty() || text.size() > most) {
      breaks(key_.path, "text of 1 to " + std::to_string(most) + " characters, not " + given);
      return std::nullopt;
    }
  } else if (std::string why = lineRule(text, most); !why.empty()) {
    breaks(key_.path, text.size() > most ? why + ", not " + given : why);
    return std::nullopt;
  }
  return text;
}

std::optional<bool> KeyRead::boolean() {
  if (value.is_boolean()) return value.get<bool>();
  mustBe("true or false");
  return std::nullopt;
}

// A bad item is reported and left out while the good ones are kept, so the answer may be shorter
// than the list in the file. `itemRule` answers "" for a good item, or a phrase that reads on
// after "must be".
std::vector<std::string> KeyRead::textList(std::string (*itemRule)(const KeyRead&,
                                                                   const std::string&)) {
  std::vector<std::string> list;
  if (!value.is_array()) {
    mustBe("a list");
    return list;
  }
  for (const Json& item : value) {
    if (!item.is_string()) {
      mustBe(key_.path, "a list of text", item);
      continue;
    }
    std::string text = item.get<std::string>();
    if (std::string why = itemRule(*this, text); !why.empty()) {
      breaks(key_.path, why + ": \"" + text + "\" is not");
      continue;
    }
    list.push_back(std::move(text));
  }
  return list;
}

std::string KeyRead::textRule(std::string_view text, bool lineBreaks) const {
  const std::optional<char32_t> found =
      base::firstUnreadableCharacter(text, lineBreaks ? U"\n" : U"");
  if (!found) return "";
  // The mark is itself a noncharacter, so it has to be recognised before the general message about
  // noncharacters below.
  if (*found == problems_.surrogateMark())
    return "text without lone surrogates (it holds a \\ud800-\\udfff escape not in a pair)";
  if (base::isNoncharacter(*found))
    return "text without noncharacters (it holds " + base::codePointName(*found) + ")";
  return "text without control characters (it holds " + base::codePointName(*found) + ")";
}

std::string KeyRead::lineRule(const std::string& value, std::size_t most) const {
  if (value.empty()) return "text that is not empty";
  if (std::string why = textRule(value, false); !why.empty()) {
    // Line breaks are the usual control character: say what the rule is.
    return why.starts_with("text without control") ? "one line of " + why : why;
  }
  if (value.size() > most) return "at most " + std::to_string(most) + " characters long";
  return "";
}

bool ManifestReading::refused() const {
  return std::any_of(problems.begin(), problems.end(),
                     [](const ManifestProblem& problem) { return problem.error; });
}

ManifestReading parseManifest(const std::string& text) {
  ManifestReading reading;
  std::string marked = text;
  ManifestProblems problems(markLoneSurrogates(marked));
  const Json json = Json::parse(marked, nullptr, false);
  if (json.is_discarded())
    problems.unreadable("cabinet.json is not valid JSON (" + jsonFaultPlace(marked) + ")");
  else if (!json.is_object())
    problems.unreadable("cabinet.json must hold a JSON object, not " + givenValue(json));
  else
    readObject(json, "", reading.manifest, problems);
  reading.problems = problems.take();
  return reading;
}

std::string problemLine(const ManifestProblem& problem, const std::filesystem::path& file) {
  if (problem.key.empty()) return problem.message;
  return (problem.error ? base::escapeControls(file.string()) : std::string("cabinet.json")) +
         ": " + problem.message;
}

namespace {

// The file's bytes, or why they cannot be read.
Result<std::string> readManifestFile(const std::filesystem::path& path) {
  const auto cannotRead = [&](int error) {
    return fail("cannot read " + path.string() + ": " + std::strerror(error));
  };
  // Non-blocking: a named pipe in its place must not hold the shell up before
  // the check below refuses it.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    // The manifest is optional, so a missing file reads as an empty object and takes the normal
    // way through the parser.
    if (errno == ENOENT) return std::string("{}");
    return cannotRead(errno);
  }
  struct stat info {};
  // Asks about the open descriptor, so the type checked is that of the very file read below.
  if (::fstat(fd.get(), &info) != 0) return cannotRead(errno);
  if (!S_ISREG(info.st_mode)) return fail("cannot read " + path.string() + ": not a file");
  std::string text;
  char buffer[65536];
  for (;;) {
    const base::FdTransfer got = base::readFull(fd.get(), buffer, sizeof buffer);
    if (!got.ok()) return cannotRead(got.error);
    text.append(buffer, got.bytes);
    // A short read means the end. A file of exactly 65536 bytes fills the buffer once and ends
    // with a second read of 0.
    if (got.bytes < sizeof buffer) break;  // the end of the file
  }
  return text;
}

// The icon's absolute path when it is a file inside `webRoot`.
std::optional<std::filesystem::path> iconInside(const std::filesystem::path& webRoot,
                                                const std::string& icon) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Both paths are resolved through symbolic links before they are compared, so a link inside the
  // folder that leads out of it does not count as inside.
  const fs::path root = fs::weakly_canonical(fs::absolute(webRoot, error), error);
  if (error) return std::nullopt;
  const fs::path path = fs::weakly_canonical(root / icon, error);
  // Compares whole components: for the root /games/x, the path /games/x2/a.png already differs at
  // the root's last one. The icon is inside when the root is used up and something of the path is
  // left over.
  const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  if (!error && rootEnd == root.end() && pathAt != path.end() && fs::is_regular_file(path, error))
    return path;
  return std::nullopt;
}

}  // namespace

ManifestReading readManifest(const std::filesystem::path& webRoot) {
  const std::filesystem::path path = webRoot / "cabinet.json";
  Result<std::string> text = readManifestFile(path);
  if (!text.ok()) {
    ManifestReading reading;
    ManifestProblems problems(0);
    problems.unreadable(text.error().message);
    reading.problems = problems.take();
    return reading;
  }
  ManifestReading reading = parseManifest(*text);
  // The shell's words, naming the file: "/games/x/cabinet.json is not valid JSON"
  constexpr std::string_view kName = "cabinet.json";
  for (ManifestProblem& problem : reading.problems)
    if (problem.key.empty() && problem.message.starts_with(kName))
      problem.message = base::escapeControls(path.string()) + problem.message.substr(kName.size());
  // Added after the parse, so this warning comes last whatever the icon's place in the file. It is
  // no error and does not stop the shell.
  if (const auto& icon = reading.manifest.icon) {
    reading.iconFile = iconInside(webRoot, *icon);
    if (!reading.iconFile)
      reading.problems.push_back({"icon", false, false,
                                  base::escapeControls("the icon \"" + *icon +
                                                       "\" is no file inside the game folder "
                                                       "(ignored)")});
  }
  return reading;
}

ManifestJson manifestAsJson(const Manifest& manifest) {
  return writeObject(manifest, "");
}

std::string manifestToJson(const Manifest& manifest) {
  return manifestAsJson(manifest).dump(2);
}

}  // namespace cabinet::app
