/*
 * Declares the keys of cabinet.json in one table, kKeys, and derives from it the lookup, the rule
 * texts, the JSON Schema and the printed key list. A declaration carries limits, texts and a
 * function giving its schema; most also have one that reads a value into the Manifest and one that
 * writes it back. The functions before the table help those readers: they keep what passes and
 * report the rest through KeyRead. Since readers, schemas and rule texts take `longest` from the
 * declaration, a change there reaches them together.
 */
#include "manifest_keys.h"

#include <gio/gio.h>

#include <algorithm>

#include "cabinet/base/object_ptr.h"
#include "manifest_rules.h"

namespace cabinet::app {
namespace {

using Json = ManifestJson;

// Every game's entry has it: a manifest may name it, it is not listed twice.
constexpr std::string_view kMainCategory = "Game";

// Window sizes beyond this are no window any display shows.
constexpr long long kMaxWindowSide = 32767;

// A release's date: YYYY-MM-DD with a month 01-12 and a day 01-31.
constexpr std::string_view kDatePattern = "^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$";

// Bytes, not UTF-8, and "$" only at the very end, as ECMAScript matches the
// schema's patterns.
bool matchesWhole(std::string_view pattern, const std::string& text) {
  // The pattern has to bring its own "^" and "$", since GRegex otherwise finds a match anywhere in
  // the text. The size is passed along, so a NUL inside the text does not end it early. A pattern
  // that does not compile leaves the handle empty, and the answer is false.
  const glib::Handle<GRegex, g_regex_unref> regex(
      g_regex_new(std::string(pattern).c_str(),
                  static_cast<GRegexCompileFlags>(G_REGEX_RAW | G_REGEX_DOLLAR_ENDONLY),
                  static_cast<GRegexMatchFlags>(0), nullptr));
  return regex && g_regex_match_full(regex.get(), text.data(), static_cast<gssize>(text.size()), 0,
                                     static_cast<GRegexMatchFlags>(0), nullptr, nullptr);
}

// `text` as a pattern that matches it literally (its "+" and "." escaped).
std::string literalPattern(std::string_view text) {
  // Escapes just the two characters of a URL scheme that mean something in a pattern; letters,
  // digits and "-" stand for themselves. "web+" becomes "web\+". Text with other special
  // characters would need more than this.
  std::string pattern;
  for (const char c : text) {
    if (c == '+' || c == '.') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// `path` has to be in the table: the null that findManifestKey gives for an undeclared path would
// be dereferenced here. Renaming a key means changing the calls that name it as well.
const ManifestKey& declared(std::string_view path) {
  return *findManifestKey(path);
}

// Puts `between` before an item once the list holds something, so there is none at the start or
// the end.
template <typename Items>
std::string joined(const Items& items, std::string_view between) {
  std::string list;
  for (std::string_view item : items)
    list += std::string(list.empty() ? "" : between) + std::string(item);
  return list;
}

// Leaves the name out for an empty field, so "not given" stays apart from a given false in the
// output.
template <typename Field>
void put(Json& object, const std::string& name, const std::optional<Field>& field) {
  if (field) object[name] = *field;
}

// Copies a rule's table into a JSON list, so the schema's "enum" follows the same names the reader
// checks.
template <typename Items>
Json enumOf(const Items& items) {
  Json list = Json::array();
  for (std::string_view item : items) list.push_back(std::string(item));
  return list;
}

// The schema of one line of text (or lines, when `lineBreaks`) of 1 to
// `most` characters, none of `alsoRefused`.
Json textSchema(std::size_t most, bool lineBreaks = false, std::string_view alsoRefused = "") {
  // `alsoRefused` goes in at the front of the negated class, so it must hold no character with a
  // meaning there, such as a closing bracket or a backslash. With "<>," the pattern starts
  // "^[^<>,". The pattern itself lets empty text through; minLength refuses that.
  return {
      {"type", "string"},
      {"minLength", 1},
      {"maxLength", most},
      {"pattern", "^[^" + std::string(alsoRefused) + refusedCharacterClass(lineBreaks) + "]*$"}};
}

// Answers "" for a category it takes, or the phrase KeyRead::textList puts after "must be". "Game"
// passes here and is taken out again by the key's reader.
std::string categoryRule(const KeyRead&, const std::string& value) {
  const auto categories = gameCategories();
  if (value == kMainCategory ||
      std::find(categories.begin(), categories.end(), value) != categories.end())
    return "";
  return "freedesktop game categories (" + joined(categories, ", ") + ")";
}

// The limit is that of the key being read, 50 for "keywords". The prefix makes lineRule's phrase
// fit a list, as in "keywords of text that is not empty".
std::string keywordRule(const KeyRead& r, const std::string& value) {
  if (std::string why = r.lineRule(value, r.key().longest); !why.empty())
    return "keywords of " + why;
  // A semicolon separates the values of a list in a desktop entry, so a keyword holding one would
  // come out as two.
  if (value.find(';') != std::string::npos) return "keywords without ;";
  return "";
}

void readScreenshots(KeyRead& r) {
  constexpr std::string_view kCaptioned = "{\"url\": \"https://...\", \"caption\": \"...\"}";
  const std::string what = "a list of https URLs or " + std::string(kCaptioned);
  if (!r.value.is_array()) return r.mustBe(what);
  // An item is judged on its own: a bad one is reported and passed over, and the good ones keep
  // their order, in which the first is the default screenshot.
  for (const Json& item : r.value) {
    Screenshot shot;
    // Points at the item itself for a bare URL, or at its "url" part for a captioned one, so one
    // check below serves both forms.
    const Json* url = &item;
    if (item.is_object()) {
      const auto it = item.find("url");
      if (it == item.end()) {
        r.missing("screenshots.url", "a captioned screenshot is " + std::string(kCaptioned));
        continue;
      }
      url = &*it;
      if (const auto caption = item.find("caption"); caption != item.end()) {
        // The type test comes first because get<std::string>() throws on a value of another type.
        // A caption is optional, but a bad one costs the whole screenshot.
        if (!caption->is_string() ||
            !r.lineRule(caption->get<std::string>(), r.key().longest).empty()) {
          r.mustBe("screenshots", "captioned with one line of text", *caption);
          continue;
        }
        shot.caption = caption->get<std::string>();
      }
    }
    // Asks in order whether it is text at all, a URL of the wanted form, and free of refused
    // characters; the first test guards the two get calls after it.
    if (!url->is_string() || !isWebUrl(url->get<std::string>(), true) ||
        !r.textRule(url->get<std::string>(), false).empty()) {
      r.mustBe("screenshots", what, *url);
      continue;
    }
    shot.url = url->get<std::string>();
    r.manifest.screenshots.push_back(std::move(shot));
  }
}

// Takes the object entry by entry, so one unknown id or value does not lose the others. An id left
// out of the file is simply absent from the list, which stands for "none".
void readContentRating(KeyRead& r) {
  if (!r.value.is_object())
    return r.mustBe("an object of OARS 1.1 ids, e.g. {\"violence-cartoon\": \"mild\"}");
  const auto ids = contentRatingIds();
  for (const auto& [id, value] : r.value.items()) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      r.breaks("contentRating", "keyed by OARS 1.1 ids: \"" + id + "\" is none");
      continue;
    }
    // The message names the id, as in "contentRating.violence-cartoon", although the table
    // declares no such key. The refusal is still weighed by "contentRating" itself.
    if (!value.is_string() || !isContentRatingValue(value.get<std::string>())) {
      r.mustBe("contentRating." + id, joined(contentRatingValues(), ", "), value);
      continue;
    }
    r.manifest.contentRating.emplace_back(id, value.get<std::string>());
  }
}

// Checks a release in two rounds: first that version and date are there and are text, then what
// they hold. A release that fails either is left out, and the rest of the list is still read.
void readReleases(KeyRead& r) {
  constexpr std::string_view kRelease =
      "{\"version\": \"1.0\", \"date\": \"YYYY-MM-DD\", \"description\": \"...\"}";
  const std::string what = "a list of " + std::string(kRelease);
  if (!r.value.is_array()) return r.mustBe(what);
  for (const Json& item : r.value) {
    if (!item.is_object()) {
      r.mustBe("releases", what, item);
      continue;
    }
    const auto version = item.find("version");
    const auto date = item.find("date");
    // The loop goes on past the first fault, so a release lacking both parts is reported twice.
    // The inner `continue` skips the line that clears `whole`.
    bool whole = true;
    for (const auto& [part, found] : {std::pair{"version", version}, std::pair{"date", date}}) {
      const std::string path = "releases." + std::string(part);
      if (found == item.end())
        r.missing(path, "a release is " + std::string(kRelease));
      else if (!found->is_string())
        r.mustBe(path, "text", *found);
      else
        continue;
      whole = false;
    }
    // Below this both iterators are dereferenced, which is valid only once both parts were found.
    if (!whole) continue;
    Release release{version->get<std::string>(), date->get<std::string>(), {}};
    bool good = true;
    // Borrows the pattern of the "version" key, so a release's version has the same form as the
    // game's: "1.2.0" passes, "v1.2" fails for want of a leading digit.
    if (!declared("version").matches(release.version))
      good = false, r.mustBe("releases.version", kVersionRule, *version);
    if (!matchesWhole(kDatePattern, release.date))
      good = false, r.mustBe("releases.date", "a date as YYYY-MM-DD", *date);
    if (const auto text = item.find("description"); text != item.end()) {
      std::string why;
      if (!text->is_string())
        r.mustBe("releases.description", "text", *text);
      else if (text->get<std::string>().empty())
        r.breaks("releases.description", "text that is not empty");
      else if (why = r.textRule(text->get<std::string>(), true); !why.empty())
        r.breaks("releases.description", why);
      // `why` holds something only when the character rule failed, so the two earlier faults are
      // asked for again here.
      if (!text->is_string() || text->get<std::string>().empty() || !why.empty()) {
        good = false;
      } else {
        release.description = text->get<std::string>();
      }
    }
    // A refused description drops the whole release, though a release without any description is
    // kept.
    if (good) r.manifest.releases.push_back(std::move(release));
  }
}

// Names the parts that readDeveloper does not read. The value is walked as an object, so the
// caller must have checked that it is one.
void warnUnknownParts(KeyRead& r) {
  for (const auto& [part, value] : r.value.items())
    if (part != "name" && part != "email") r.warnUnknown("developer." + part);
}

void readDeveloper(KeyRead& r) {
  constexpr std::string_view kWhole = "{\"name\": \"...\", \"email\": \"...\"}";
  const std::string what = "an object " + std::string(kWhole);
  if (!r.value.is_object()) return r.mustBe(what);
  const auto name = r.value.find("name");
  const auto email = r.value.find("email");
  // Reports an absent or wrongly typed part for both names before anything is read from either.
  for (const auto& [part, found] : {std::pair{"name", name}, std::pair{"email", email}}) {
    const std::string path = "developer." + std::string(part);
    if (found == r.value.end())
      r.missing(path, "\"developer\" must hold " + std::string(kWhole));
    else if (!found->is_string())
      r.mustBe(path, "text", *found);
  }
  // A missing part leaves its iterator at the end, and a part of another type would make get
  // throw, so the reader stops here. Unknown parts are still named on this way out.
  if (r.refusedAny()) return warnUnknownParts(r);
  Developer developer{name->get<std::string>(), email->get<std::string>()};
  // The limit comes from "developer.name": this reader runs for "developer", which declares no
  // length of its own.
  if (std::string why = r.lineRule(developer.name, declared("developer.name").longest);
      !why.empty())
    r.breaks("developer.name", why);
  else if (developer.name.find_first_of("<>,") != std::string::npos)
    r.mustBe("developer.name", "a name without \"<\", \">\" or \",\"", *name);
  // Not tied to the name's check by an else, so a bad name and a bad address are reported
  // together.
  if (!declared("developer.email").matches(developer.email))
    r.mustBe("developer.email", "an email address such as games@example.com", *email);
  // Name and email are kept together or not at all; the writer prints both as soon as `developer`
  // is set.
  if (!r.refusedAny()) r.manifest.developer = std::move(developer);
  warnUnknownParts(r);
}

// A path inside the game folder as a manifest names it: relative, no "..".
bool isInsidePath(const std::string& path) {
  // Judges the text alone and does not ask the file system. An empty path and one from the root
  // are refused at once.
  if (path.empty() || path.front() == '/') return false;
  // Cuts the path at each slash and refuses a part that is exactly "..": "a/../b" fails at its
  // second part, while "a..b" is one longer part and passes. min turns a search without a result
  // into the end of the path, so the next step ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (path.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
    start = slash + 1;
  }
  return true;
}

// Works through a library in two rounds, as readReleases does: are the four parts there, then what
// do they hold. A library is kept with all four or not at all, and the ones after it are still
// read.
void readLibraries(KeyRead& r) {
  constexpr std::string_view kLibrary =
      "{\"files\": [\"lib/xterm/*\"], \"holders\": [\"2017 The xterm.js authors\"], "
      "\"license\": \"MIT\", \"licenseFile\": \"lib/xterm/LICENSE\"}";
  if (!r.value.is_array()) return r.mustBe("a list of " + std::string(kLibrary));
  const std::size_t longest = r.key().longest;
  // A list of one-line texts, each passing `good`; refused otherwise.
  const auto lineList = [&](const Json& list, const std::string& path, std::string_view what,
                            bool (*good)(const std::string&)) {
    // An empty list is refused like a value of another type, since a library needs at least one
    // file and one holder. The answer may lack items refused on the way; the count of faults below
    // keeps such a library out.
    std::vector<std::string> texts;
    if (!list.is_array() || list.empty()) {
      r.mustBe(path, "a list of " + std::string(what), list);
      return texts;
    }
    for (const Json& item : list) {
      if (!item.is_string() || !r.lineRule(item.get<std::string>(), longest).empty() ||
          !good(item.get<std::string>())) {
        r.mustBe(path, "a list of " + std::string(what), item);
        continue;
      }
      texts.push_back(item.get<std::string>());
    }
    return texts;
  };
  for (const Json& item : r.value) {
    if (!item.is_object()) {
      r.mustBe("libraries", "a list of " + std::string(kLibrary), item);
      continue;
    }
    bool whole = true;
    // Goes through the four names without stopping, so one run shows everything that has to be
    // added.
    for (const char* part : {"files", "holders", "license", "licenseFile"}) {
      if (item.contains(part)) continue;
      r.missing("libraries." + std::string(part), "a library is " + std::string(kLibrary));
      whole = false;
    }
    // Unknown parts are named even when a needed one is missing, so a typo such as "licence" shows
    // beside the missing "license".
    for (const auto& [part, value] : item.items())
      if (part != "files" && part != "holders" && part != "license" && part != "licenseFile")
        r.warnUnknown("libraries." + part);
    // The parts are read below with [] on a const object, which the JSON library allows only for a
    // key that exists.
    if (!whole) continue;
    // Remembers the faults so far, to compare once this library is read. Asking whether anything
    // was refused for the key would not do: one bad library would shut out the good ones after it.
    const std::size_t faults = r.faults();
    Library library;
    library.files =
        lineList(item["files"], "libraries.files",
                 "paths in the game folder (* and ? stand for any characters)", isInsidePath);
    library.holders = lineList(item["holders"], "libraries.holders",
                               "copyright holders, one line each (\"2017 The xterm.js authors\")",
                               [](const std::string&) { return true; });
    // The limit is that of the game's own "license" key, 200, not the 255 of the other texts here.
    const Json& license = item["license"];
    if (!license.is_string() || !isSpdxExpression(license.get<std::string>()) ||
        license.get<std::string>().size() > declared("license").longest)
      r.mustBe("libraries.license", "an SPDX licence expression such as MIT", license);
    else
      library.license = license.get<std::string>();
    // One line within the limit, relative and without ".."; whether the file exists is not asked
    // here.
    const Json& file = item["licenseFile"];
    if (!file.is_string() || !r.lineRule(file.get<std::string>(), longest).empty() ||
        !isInsidePath(file.get<std::string>()))
      r.mustBe("libraries.licenseFile", "a path of a file in the game folder", file);
    else
      library.licenseFile = file.get<std::string>();
    if (r.faults() == faults) r.manifest.libraries.push_back(std::move(library));
  }
}

// Tests the form before the reservation, so a value that is no scheme at all gets the general
// rule, and a well-formed one the particular reason it may not be claimed.
void readUrlSchemes(KeyRead& r) {
  constexpr const char* kWhat = "a list of URL schemes (a letter, then letters, + - .)";
  if (!r.value.is_array()) return r.mustBe(kWhat);
  for (const Json& scheme : r.value) {
    if (!scheme.is_string() || !isUrlScheme(scheme.get<std::string>())) {
      r.mustBe("urlSchemes", kWhat, scheme);
      continue;
    }
    const std::string name = scheme.get<std::string>();
    if (const std::optional<std::string> why = urlSchemeRefusal(name)) {
      // The whole sentence is given here, as the reason follows the scheme's name and does not fit
      // the "must be" form.
      r.refuse("\"urlSchemes\": \"" + name + "\" " + *why);
      continue;
    }
    r.manifest.urlSchemes.push_back(name);
  }
}

// Shared by width and height: the limits come from the key being read, and `side` is the field it
// fills. On a refusal `side` is left as it was.
void readWindowSide(KeyRead& r, std::optional<int>& side) {
  const ManifestKey& key = r.key();
  // Compares as long long before narrowing, so 4294967297 is refused instead of turning into 1. A
  // number written 800.0 is no integer to the JSON reader and is refused as well.
  if (!r.value.is_number_integer() || r.value.get<long long>() < key.least ||
      r.value.get<long long>() > key.largest)
    return r.mustBe("a whole number of pixels from " + std::to_string(key.least) + " to " +
                    std::to_string(key.largest));
  side = r.value.get<int>();
}

Json windowSideSchema(const ManifestKey& key) {
  return {{"type", "integer"}, {"minimum", key.least}, {"maximum", key.largest}};
}

Json booleanSchema(const ManifestKey&) {
  return {{"type", "boolean"}};
}

Json textListSchema(Json items) {
  return {{"type", "array"}, {"items", std::move(items)}};
}

// The port and path of an http(s) URL pattern.
std::string webUrlRest() {
  // Expects a pattern before it that begins with "^" and ends after the host. Then come an
  // optional port and an optional path starting with "/", free of blanks, quotes, angle brackets
  // and backslashes: ":8080/shots/1.png" fits, while "?id=1" straight after the host does not.
  return "(:[0-9]+)?(/[^\\s\"<>\\\\" + refusedCharacterClass(false) + "]*)?$";
}

// The keys, in the order the documentation and the printed manifest follow.
const ManifestKey kKeys[] = {
    {.path = "appId",
     .type = "text",
     .rule = "an application id (GLib's rules, e.g. com.example.StarCatcher), up to {longest} "
             "characters; {longestToShip} to pack",
     .help = "the GTK application id, the window's class, the desktop entry, icon and metainfo "
             "names, the Debian package's name (in lower case), the save folder "
             "$XDG_DATA_HOME/APPID",
     .defaultValue = "org.cabinet.Demo",
     .longest = 255,
     .longestToShip = 128,
     .pattern = "^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$",
     .neededToShip = true,
     .feeds = "shell, desktop entry, metainfo, Debian package, Flatpak, archive",
     .schema =
         [](const ManifestKey& k) {
           // Holds the limit for running, 255. The tighter one for packing, 128, is no part of
           // this schema.
           return Json{{"type", "string"}, {"pattern", k.pattern}, {"maxLength", k.longest}};
         },
     .read =
         [](KeyRead& r) {
           // text() has already reported whatever it refuses and then answers empty, so the test
           // below runs for accepted text alone. GLib's own check decides here; the declared
           // pattern serves the schema.
           auto value = r.text();
           if (value && !g_application_id_is_valid(value->c_str()))
             return r.mustBe("an application id such as com.example.Game");
           r.manifest.appId = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.appId); }},
    {.path = "title",
     .type = "text",
     .rule = "one line, 1 to {longest} characters",
     .help = "the game's name: window title, name in menus and stores, the sound streams' name",
     .defaultValue = "Cabinet",
     .longest = 100,
     .neededToShip = true,
     .feeds = "shell, desktop entry, metainfo, Debian package, Flatpak",
     .schema = [](const ManifestKey& k) { return textSchema(k.longest); },
     .read = [](KeyRead& r) { r.manifest.title = r.text(); },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.title); }},
    {.path = "version",
     .type = "text",
     .rule = "starts with a digit, then A-Z a-z 0-9 . + ~ (Debian's rule, no -), up to {longest}",
     .help = "the game's version, e.g. 1.2.0",
     .storeOnly = true,
     .longest = 64,
     .pattern = "^[0-9][A-Za-z0-9.+~]*$",
     .neededToShip = true,
     .feeds = "metainfo, Debian package, archive",
     .schema =
         [](const ManifestKey& k) {
           // The pattern is the one the reader matches against, so an editor and the shell agree
           // on the form.
           return Json{{"type", "string"}, {"pattern", k.pattern}, {"maxLength", k.longest}};
         },
     .read =
         [](KeyRead& r) {
           auto value = r.text();
           // readReleases refuses a release's version with the same words, and by the same
           // pattern.
           if (value && !r.key().matches(*value)) return r.mustBe(kVersionRule);
           r.manifest.version = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.version); }},
    {.path = "icon",
     .type = "text",
     .rule = "a path of a file inside the game folder, up to {longest}",
     .help = "the game's icon: a square PNG of 256 px or more, or an SVG; the window's icon, "
             "the menu's and the store's",
     .longest = 255,
     .neededToShip = true,
     .feeds = "shell, desktop entry, metainfo, Debian package, Flatpak, archive",
     .schema =
         [](const ManifestKey& k) {
           // Starts from the text schema and swaps in a pattern whose first class also refuses
           // "/". It needs at least one character to match, so "icons/game.png" fits and
           // "/game.png" does not.
           Json schema = textSchema(k.longest);
           schema["pattern"] =
               "^[^/" + refusedCharacterClass(false) + "][^" + refusedCharacterClass(false) + "]*$";
           return schema;
         },
     .read =
         [](KeyRead& r) {
           auto value = r.text();
           // front() is valid because text() lets no empty text through. Whether the file exists
           // inside the game folder is left to iconInside in manifest.cc, which is given the
           // folder.
           if (value && value->front() == '/') return r.mustBe("a path inside the game folder");
           r.manifest.icon = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.icon); }},
    {.path = "command",
     .type = "text",
     .rule = "a-z 0-9 + -, starting with a letter or digit, up to {longest}",
     .help = "the launcher's name, installed as /usr/games/COMMAND; cabinet-pack refuses a name "
             "a command on PATH or a file of another package already has",
     .defaultValue = "the app id's last part in lower case, words split by - (StarCatcher gives "
                     "star-catcher)",
     .storeOnly = true,
     .longest = 64,
     .pattern = "^[a-z0-9][a-z0-9+-]*$",
     .feeds = "Debian package, Flatpak, archive",
     .schema =
         [](const ManifestKey& k) {
           return Json{{"type", "string"}, {"pattern", k.pattern}, {"maxLength", k.longest}};
         },
     .read =
         [](KeyRead& r) {
           // The pattern admits no upper case: "star-catcher" passes, "StarCatcher" is refused
           // rather than converted.
           auto value = r.text();
           if (value && !r.key().matches(*value))
             return r.mustBe("a command name of a-z 0-9 + - (e.g. star-catcher)");
           r.manifest.command = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.command); }},
    {.path = "developer",
     .type = "object",
     .rule = "{\"name\": \"...\", \"email\": \"...\"}, both needed",
     .help = "who makes the game: the metainfo's developer, debian/copyright's contact",
     .storeOnly = true,
     .neededToShip = true,
     .feeds = "metainfo, Debian package",
     .schema =
         [](const ManifestKey&) {
           // Lists no properties itself; manifestSchema adds them from the declarations of
           // "developer.name" and "developer.email" below. With additionalProperties false, a part
           // without a declaration is refused by the schema, while the reader merely warns.
           return Json{{"type", "object"},
                       {"required", Json::array({"name", "email"})},
                       {"additionalProperties", false}};
         },
     .read = readDeveloper,
     .write =
         [](const Manifest& m, Json& o, const std::string& n) {
           // Writes both parts from here, so the two keys below need no reader or writer of their
           // own. They supply limits, patterns and schemas.
           if (m.developer) o[n] = {{"name", m.developer->name}, {"email", m.developer->email}};
         }},
    {.path = "developer.name",
     .type = "text",
     .rule = "one line, 1 to {longest} characters, without < > or ,",
     .help = "the developer's name as stores show it",
     .storeOnly = true,
     .longest = 100,
     .feeds = "metainfo, Debian package",
     .schema = [](const ManifestKey& k) { return textSchema(k.longest, false, "<>,"); }},
    {.path = "developer.email",
     .type = "text",
     .rule = "an email address",
     .help = "the Debian package's maintainer address",
     .storeOnly = true,
     .pattern = "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$",
     .feeds = "Debian package",
     .schema =
         [](const ManifestKey& k) {
           // readDeveloper applies the same pattern through matches(). It asks for at least one
           // dot after the "@".
           return Json{{"type", "string"}, {"pattern", k.pattern}};
         }},
    {.path = "license",
     .type = "text",
     .rule = "an SPDX expression (MIT, GPL-3.0-or-later, MIT OR Apache-2.0, "
             "LicenseRef-Proprietary), up to {longest}",
     .help = "the game's licence",
     .storeOnly = true,
     .longest = 200,
     .neededToShip = true,
     .feeds = "metainfo, Debian package",
     .schema =
         [](const ManifestKey& k) {
           // One id with optional brackets and "+", then any number of further ids behind AND, OR
           // or WITH: "MIT OR Apache-2.0" is an id and one repetition. Brackets are not counted,
           // so "(MIT" fits the pattern; the reader asks isSpdxExpression instead.
           return Json{{"type", "string"},
                       {"maxLength", k.longest},
                       {"pattern",
                        "^\\(*[A-Za-z0-9][A-Za-z0-9.-]*\\+?\\)*( (AND|OR|WITH) "
                        "\\(*[A-Za-z0-9][A-Za-z0-9.-]*\\+?\\)*)*$"}};
         },
     .read =
         [](KeyRead& r) {
           auto value = r.text();
           if (value && !isSpdxExpression(*value))
             return r.mustBe("an SPDX licence expression such as MIT or GPL-3.0-or-later");
           r.manifest.license = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.license); }},
    {.path = "libraries",
     .type = "list",
     .rule = "{\"files\": [patterns], \"holders\": [lines], \"license\": SPDX, "
             "\"licenseFile\": path}, all needed; patterns and paths inside the game folder, "
             "* and ? matching any characters (/ too), each text up to {longest}",
     .help = "code of others the game carries (libraries, fonts): its files, copyright holders "
             "and licence, for the package's notices; the licence file's text goes into them",
     .defaultValue = "none",
     .storeOnly = true,
     .longest = 255,
     .feeds = "metainfo, Debian package, archive",
     .schema =
         [](const ManifestKey& k) {
           const Json text = textSchema(k.longest);
           const Json texts = {{"type", "array"}, {"minItems", 1}, {"items", text}};
           Json path = text;
           // The lookaheads say what isInsidePath checks: no leading slash, and no part that is
           // exactly "..", be it first, between slashes or last. In "a/../b" the second one finds
           // "a/", ".." and "/"; in "a..b" it finds nothing. The length limits copied from `text`
           // stay.
           path["pattern"] = "^(?!/)(?!(.*/)?\\.\\.(/|$))[^" + refusedCharacterClass(false) + "]*$";
           // Takes over the schema of the game's own "license" key, so a change to that key
           // reaches the libraries too.
           const ManifestKey& license = declared("license");
           Json files = texts;
           files["items"] = path;
           return textListSchema(
               {{"type", "object"},
                {"properties",
                 {{"files", files},
                  {"holders", texts},
                  {"license", license.schema(license)},
                  {"licenseFile", path}}},
                {"required", Json::array({"files", "holders", "license", "licenseFile"})},
                {"additionalProperties", false}});
         },
     .read = readLibraries,
     .write =
         [](const Manifest& m, Json& o, const std::string& n) {
           // The list is written even when it is empty, unlike the optional fields that go through
           // put.
           o[n] = Json::array();
           for (const Library& library : m.libraries)
             o[n].push_back({{"files", library.files},
                             {"holders", library.holders},
                             {"license", library.license},
                             {"licenseFile", library.licenseFile}});
         }},
    {.path = "homepage",
     .type = "text",
     .rule = "an http or https URL, up to {longest}",
     .help = "the game's web page: the metainfo, the control file's Homepage, debian/copyright's "
             "Source",
     .storeOnly = true,
     .longest = 2000,
     .feeds = "metainfo, Debian package",
     .schema =
         [](const ManifestKey& k) {
           // The host is letters, digits, dots and hyphens; webUrlRest adds port and path and
           // closes the pattern.
           return Json{{"type", "string"},
                       {"maxLength", k.longest},
                       {"pattern", std::string("^https?://[A-Za-z0-9.-]+") + webUrlRest()}};
         },
     .read =
         [](KeyRead& r) {
           auto value = r.text();
           // Passes false where readScreenshots passes true: this key takes http as well as https.
           if (value && !isWebUrl(*value, false)) return r.mustBe("an http or https URL");
           r.manifest.homepage = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.homepage); }},
    {.path = "summary",
     .type = "text",
     .rule = "one line, 1 to {longest} characters, no final full stop",
     .help = "one phrase saying what the game is: the store's and the package's short "
             "description, the menu entry's comment",
     .storeOnly = true,
     .longest = 80,
     .neededToShip = true,
     .feeds = "desktop entry, metainfo, Debian package",
     .schema =
         [](const ManifestKey& k) {
           // The last character has a class of its own that adds the full stop to the refused
           // ones, so "A puzzle game" fits and "A puzzle game." does not. One character is enough,
           // as the first class may match nothing.
           Json schema = textSchema(k.longest);
           const std::string refused = refusedCharacterClass(false);
           schema["pattern"] = "^[^" + refused + "]*[^." + refused + "]$";
           return schema;
         },
     .read =
         [](KeyRead& r) {
           auto value = r.text();
           if (value && value->back() == '.')
             return r.mustBe("a phrase that does not end with a full stop");
           r.manifest.summary = value;
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.summary); }},
    {.path = "description",
     .type = "text",
     .rule = "1 to {longest} characters; paragraphs split by blank lines",
     .help = "what the game is: the store's and the package's long description",
     .storeOnly = true,
     .longest = 4000,
     .neededToShip = true,
     .feeds = "metainfo, Debian package",
     .schema = [](const ManifestKey& k) { return textSchema(k.longest, true); },
     .read = [](KeyRead& r) { r.manifest.description = r.text(true); },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.description); }},
    {.path = "categories",
     .type = "list",
     .rule = "freedesktop game categories ({categories}); Game may be named too",
     .help = "freedesktop categories besides Game, which every game's entry has (menu entry and "
             "metainfo)",
     .defaultValue = "none",
     .storeOnly = true,
     .feeds = "desktop entry, metainfo",
     .schema =
         [](const ManifestKey&) {
           Json categories = enumOf(gameCategories());
           // The reader accepts "Game" too, so without this the schema would mark a manifest that
           // the shell takes without complaint.
           categories.push_back(kMainCategory);
           return textListSchema({{"enum", categories}});
         },
     .read =
         [](KeyRead& r) {
           r.manifest.categories = r.textList(categoryRule);
           // Done after reading, so "Game" draws no complaint and yet is not kept: a list of
           // "Game" and one other category leaves the other.
           std::erase(r.manifest.categories, kMainCategory);
         },
     .write = [](const Manifest& m, Json& o, const std::string& n) { o[n] = m.categories; }},
    {.path = "keywords",
     .type = "list",
     .rule = "list of text, each 1 to {longest} characters, no ;",
     .help = "words the desktop's and the store's search find the game by",
     .defaultValue = "none",
     .storeOnly = true,
     .longest = 50,
     .feeds = "desktop entry, metainfo",
     .schema =
         [](const ManifestKey& k) { return textListSchema(textSchema(k.longest, false, ";")); },
     .read = [](KeyRead& r) { r.manifest.keywords = r.textList(keywordRule); },
     .write = [](const Manifest& m, Json& o, const std::string& n) { o[n] = m.keywords; }},
    {.path = "screenshots",
     .type = "list",
     .rule = "https URLs, or {\"url\", \"caption\"} with a caption of one line up to {longest}",
     .help = "store screenshots; the first is the default",
     .defaultValue = "none",
     .storeOnly = true,
     .longest = 100,
     .feeds = "metainfo",
     .schema =
         [](const ManifestKey& k) {
           const Json url = {{"type", "string"},
                             {"pattern", std::string("^https://[A-Za-z0-9.-]+") + webUrlRest()}};
           Json caption = textSchema(k.longest);
           caption["description"] = "What the screenshot shows.";
           const Json captioned = {{"type", "object"},
                                   {"properties", {{"url", url}, {"caption", caption}}},
                                   {"required", Json::array({"url"})},
                                   {"additionalProperties", false}};
           // A value is either text or an object, so the two forms cannot both match, and oneOf
           // holds whenever one of them fits.
           return textListSchema({{"oneOf", Json::array({url, captioned})}});
         },
     .read = readScreenshots,
     .write =
         [](const Manifest& m, Json& o, const std::string& n) {
           // Writes the object form even for a screenshot given as a bare URL, so whoever reads
           // the output meets one form. readScreenshots takes that form back.
           o[n] = Json::array();
           for (const Screenshot& shot : m.screenshots) {
             Json item = {{"url", shot.url}};
             if (shot.caption) item["caption"] = *shot.caption;
             o[n].push_back(item);
           }
         }},
    {.path = "contentRating",
     .type = "object",
     .rule = "{\"OARS 1.1 id\": {ratingValues}}",
     .help = "the age rating stores compute (violence-cartoon, social-chat, money-purchasing, "
             "...); ids left out are none",
     .defaultValue = "all none",
     .storeOnly = true,
     .feeds = "metainfo",
     .schema =
         [](const ManifestKey&) {
           // Makes each id a property with the same list of values. additionalProperties false
           // then refuses an id outside the table, as readContentRating does.
           Json ids = Json::object();
           for (std::string_view id : contentRatingIds())
             ids[std::string(id)] = {{"enum", enumOf(contentRatingValues())}};
           return Json{{"type", "object"}, {"properties", ids}, {"additionalProperties", false}};
         },
     .read = readContentRating,
     .write =
         [](const Manifest& m, Json& o, const std::string& n) {
           o[n] = Json::object();
           for (const auto& [id, value] : m.contentRating) o[n][id] = value;
         }},
    {.path = "releases",
     .type = "list",
     .rule = "{\"version\", \"date\": \"YYYY-MM-DD\", \"description\"}, newest first",
     .help = "the store's release history",
     .defaultValue = "this version, packed today",
     .storeOnly = true,
     .feeds = "metainfo",
     .schema =
         [](const ManifestKey&) {
           // Allows line breaks, as readReleases does by passing true to textRule, and sets no
           // upper length, since that reader checks none.
           Json description = {{"type", "string"},
                               {"minLength", 1},
                               {"pattern", "^[^" + refusedCharacterClass(true) + "]*$"}};
           return textListSchema(
               {{"type", "object"},
                {"properties",
                 {{"version", {{"type", "string"}, {"pattern", declared("version").pattern}}},
                  {"date", {{"type", "string"}, {"pattern", kDatePattern}}},
                  {"description", description}}},
                {"required", Json::array({"version", "date"})},
                {"additionalProperties", false}});
         },
     .read = readReleases,
     .write =
         [](const Manifest& m, Json& o, const std::string& n) {
           o[n] = Json::array();
           for (const Release& release : m.releases) {
             // Version and date are filled in any release the reader kept; the description goes
             // out just when there is one.
             Json item = {{"version", release.version}, {"date", release.date}};
             if (release.description) item["description"] = *release.description;
             o[n].push_back(item);
           }
         }},
    {.path = "urlSchemes",
     .type = "list",
     .rule = "lower-case letters, + - ., {shortest} to {longest} long, no digit (Debian 12's "
             "xdg-open takes such "
             "links for file names), none of the web's or the system's",
     .help = "deep-link schemes the desktop hands to the game as appUrlOpen events (starcatcher "
             "for starcatcher://level/3)",
     .defaultValue = "none",
     .shortest = 3,
     .longest = 40,
     .feeds = "shell, desktop entry, Debian package, Flatpak, archive",
     .schema =
         [](const ManifestKey& k) {
           // The first letter, then the rest.
           const std::string pattern = "^[a-z][a-z+.-]{" + std::to_string(k.shortest - 1) + "," +
                                       std::to_string(k.longest - 1) + "}$";
           std::string prefixes;
           for (std::string_view prefix : reservedUrlSchemePrefixes())
             prefixes += (prefixes.empty() ? "" : "|") + literalPattern(prefix);
           // An object can hold one "not", and the reserved schemes take it, so the prefixes go
           // into an allOf, joined with "|" behind one "^". With 3 and 40 declared, the pattern
           // asks for a letter and then 2 to 39 more characters.
           return textListSchema(
               {{"type", "string"},
                {"pattern", pattern},
                {"not", {{"enum", enumOf(reservedUrlSchemes())}}},
                {"allOf", Json::array({Json{{"not", Json{{"pattern", "^(" + prefixes + ")"}}}}})}});
         },
     .read = readUrlSchemes,
     .write = [](const Manifest& m, Json& o, const std::string& n) { o[n] = m.urlSchemes; }},
    {.path = "window",
     .type = "object",
     .rule = "an object of the keys below",
     .help = "how the game's window opens; F11 toggles full screen either way",
     .feeds = "shell",
     .schema =
         [](const ManifestKey&) {
           // Neither read nor write is declared: readObject and writeObject in manifest.cc go into
           // the "window" parts below instead, and manifestSchema hangs their schemas under this
           // one.
           return Json{{"type", "object"}, {"additionalProperties", false}};
         }},
    {.path = "window.fullscreen",
     .type = "true/false",
     .rule = "true or false",
     .help = "open full screen (--windowed overrides it)",
     .defaultValue = "true",
     .feeds = "shell",
     .schema = booleanSchema,
     .read = [](KeyRead& r) { r.manifest.window.fullscreen = r.boolean(); },
     .write = [](const Manifest& m, Json& o,
                 const std::string& n) { put(o, n, m.window.fullscreen); }},
    {.path = "window.width",
     .type = "whole number",
     .rule = "{least} to {largest}",
     .help = "the window's width in pixels when not full screen, leaving full screen included",
     .defaultValue = "1024",
     .least = 1,
     .largest = kMaxWindowSide,
     .feeds = "shell",
     .schema = windowSideSchema,
     .read = [](KeyRead& r) { readWindowSide(r, r.manifest.window.width); },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.window.width); }},
    {.path = "window.height",
     .type = "whole number",
     .rule = "{least} to {largest}",
     .help = "the window's height in pixels when not full screen",
     .defaultValue = "720",
     .least = 1,
     .largest = kMaxWindowSide,
     .feeds = "shell",
     .schema = windowSideSchema,
     .read = [](KeyRead& r) { readWindowSide(r, r.manifest.window.height); },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.window.height); }},
    {.path = "window.resizable",
     .type = "true/false",
     .rule = "true or false",
     .help = "whether the player may resize the window (it still goes full screen)",
     .defaultValue = "true",
     .feeds = "shell",
     .schema = booleanSchema,
     .read = [](KeyRead& r) { r.manifest.window.resizable = r.boolean(); },
     .write = [](const Manifest& m, Json& o,
                 const std::string& n) { put(o, n, m.window.resizable); }},
    {.path = "pauseAudioInBackground",
     .type = "true/false",
     .rule = "true or false",
     .help = "pause the game's audio while its window is in the background",
     .defaultValue = "true",
     .feeds = "shell",
     .schema = booleanSchema,
     .read = [](KeyRead& r) { r.manifest.pauseAudioInBackground = r.boolean(); },
     .write = [](const Manifest& m, Json& o,
                 const std::string& n) { put(o, n, m.pauseAudioInBackground); }},
    {.path = "crossOriginIsolated",
     .type = "true/false/\"auto\"",
     .rule = "true, false or \"auto\"",
     .help = "serve the game cross-origin isolated (COOP/COEP headers, SharedArrayBuffer), which "
             "threaded builds need; false lets frames and files of other sites that send no "
             "CORP/COEP headers load (ads, login widgets), without threads",
     .defaultValue = "auto: isolated when the game holds a threaded build (a wasm module "
                     "with a shared memory, or Emscripten's or Godot's thread files), or started "
                     "again isolated once its page reaches for shared memory",
     .feeds = "shell",
     .schema =
         [](const ManifestKey&) {
           return Json{{"enum", Json::array({true, false, "auto"})}};
         },
     .read =
         [](KeyRead& r) {
           // "auto" is as good as absent: the shell decides.
           if (r.value == "auto") return;
           // "auto" has returned by now and leaves the field empty, so the writer prints this key
           // for true or false alone. Other text is refused here.
           if (!r.value.is_boolean()) return r.mustBe("true, false or \"auto\"");
           r.manifest.crossOriginIsolated = r.value.get<bool>();
         },
     .write = [](const Manifest& m, Json& o,
                 const std::string& n) { put(o, n, m.crossOriginIsolated); }},
    {.path = "canvasAcceleration",
     .type = "true/false",
     .rule = "true or false",
     .help = "draw the 2D canvas with the GPU; absent, the shell decides: off on engine "
             "versions where a texture released on another thread can corrupt the GPU's "
             "resource cache, on otherwise",
     .defaultValue = "the shell decides",
     .feeds = "shell",
     .schema = booleanSchema,
     .read = [](KeyRead& r) { r.manifest.canvasAcceleration = r.boolean(); },
     .write = [](const Manifest& m, Json& o,
                 const std::string& n) { put(o, n, m.canvasAcceleration); }},
    {.path = "network",
     .type = "true/false",
     .rule = "true or false",
     .help = "the game talks to servers: only then does the Flatpak ask for the network",
     .defaultValue = "false",
     .storeOnly = true,
     .feeds = "Flatpak",
     .schema = booleanSchema,
     .read = [](KeyRead& r) { r.manifest.network = r.boolean(); },
     .write = [](const Manifest& m, Json& o, const std::string& n) { put(o, n, m.network); }},
};

// The schema's description, naming the keys packing needs.
std::string schemaDescription() {
  // Needs at least one key marked neededToShip, since back() and pop_back() are undefined on an
  // empty vector. The last name is set apart so that the sentence reads "summary and description";
  // the view still points into the table after the pop.
  std::vector<std::string_view> needed;
  for (const ManifestKey& key : kKeys)
    if (key.neededToShip) needed.push_back(key.path);
  const std::string_view last = needed.back();
  needed.pop_back();
  return "The manifest beside a Cabinet game's index.html. Every key is optional to run the "
         "game; " +
         joined(needed, ", ") + " and " + std::string(last) +
         " are needed to pack it with cabinet-pack. Keys the shell does not know are named in a "
         "warning on standard error and ignored; this schema refuses them, so an editor shows "
         "the typo.";
}

}  // namespace

// "window.width" gives "width"; a top-level key such as "appId" has no dot and gives its whole
// path.
std::string_view ManifestKey::name() const {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// Empty for a top-level key, which is what writeObject and manifestSchema look for at the root.
// "window.width" gives "window".
std::string_view ManifestKey::parent() const {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
}

std::string ManifestKey::ruleText() const {
  // The closing brace is part of each placeholder, so "{longest}" does not match the start of
  // "{longestToShip}".
  const std::pair<std::string_view, std::string> fields[] = {
      {"{shortest}", std::to_string(shortest)},
      {"{longest}", std::to_string(longest)},
      {"{longestToShip}", std::to_string(longestToShip)},
      {"{least}", std::to_string(least)},
      {"{largest}", std::to_string(largest)},
      // The shell's tables, as the rules name them.
      {"{categories}", joined(gameCategories(), ", ")},
      {"{ratingValues}", "\"" + joined(contentRatingValues(), "\"/\"") + "\""}};
  std::string text(rule);
  // Replaces repeated placeholders too, searching from the start each time; a value must therefore
  // not contain its own placeholder, or the loop would not end. For "appId", "up to {longest}"
  // becomes "up to 255".
  for (const auto& [name, value] : fields)
    for (std::size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  return text;
}

// Meant for a key that declares a pattern: an empty one would match any text.
bool ManifestKey::matches(const std::string& text) const {
  return matchesWhole(pattern, text);
}

// The table lives as long as the program, so callers may hold pointers into it, as
// nearestManifestKey does.
std::span<const ManifestKey> manifestKeys() {
  return kKeys;
}

// Compares the full dotted path, case included, and gives null for a path nobody declared. A
// caller with a path from a file has to test for that.
const ManifestKey* findManifestKey(std::string_view path) {
  for (const ManifestKey& key : kKeys)
    if (key.path == path) return &key;
  return nullptr;
}

// Answers the inside of a character class without its brackets, so callers can add characters of
// their own before closing it. With line breaks allowed, the range stops at 0009 and resumes at
// 000b, which leaves out just 000a; a tab is refused either way.
std::string refusedCharacterClass(bool lineBreaks) {
  // Controls (C0, DEL, C1) and the noncharacters of the first plane; those of
  // the other planes are refused by the shell, which a pattern cannot say in
  // every schema reader's dialect.
  return std::string(lineBreaks ? "\\u0000-\\u0009\\u000b-\\u001f" : "\\u0000-\\u001f") +
         "\\u007f-\\u009f\\ufdd0-\\ufdef\\ufffe\\uffff";
}

ManifestJson manifestSchema() {
  Json root = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
               {"$id", "cabinet.schema.json"},
               {"title", "cabinet.json"},
               {"description", schemaDescription()},
               {"type", "object"},
               {"properties", Json::object()},
               {"additionalProperties", false}};
  // A parent has to stand before its parts in the table. Its own turn assigns the property
  // "window" as a whole, which would wipe out parts added earlier.
  for (const ManifestKey& key : kKeys) {
    Json schema = {{"description", std::string(key.help)}};
    const Json rule = key.schema(key);
    // Copied in after the help text, so a key's schema with a "description" of its own would
    // replace it.
    for (const auto& [name, value] : rule.items()) schema[name] = value;
    const std::string name(key.name());
    // Goes one level down: the parent's path is used as a single property name, so a parent that
    // itself holds a dot would end up in the wrong place.
    if (key.parent().empty())
      root["properties"][name] = std::move(schema);
    else
      root["properties"][std::string(key.parent())]["properties"][name] = std::move(schema);
  }
  return root;
}

ManifestJson manifestKeysJson() {
  Json keys = Json::array();
  for (const ManifestKey& key : kKeys) {
    Json feeds = Json::array();
    // Cuts the text at each ", ": "shell, desktop entry" gives two items. When no comma is left,
    // substr runs to the end and `rest` becomes empty, which ends the loop.
    for (std::string_view rest = key.feeds; !rest.empty();) {
      const std::size_t comma = rest.find(", ");
      feeds.push_back(std::string(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    // "schema" is the key's bare schema here; the help text and the parts of an object are added
    // to it in manifestSchema alone.
    Json entry = {{"key", std::string(key.path)},
                  {"type", std::string(key.type)},
                  {"rule", key.ruleText()},
                  {"help", std::string(key.help)},
                  {"default", std::string(key.defaultValue)},
                  {"storeOnly", key.storeOnly},
                  {"neededToShip", key.neededToShip},
                  {"feeds", feeds},
                  {"schema", key.schema(key)}};
    // The one limit the schema cannot hold.
    if (key.longestToShip) entry["longestToShip"] = key.longestToShip;
    keys.push_back(std::move(entry));
  }
  return keys;
}

}  // namespace cabinet::app
