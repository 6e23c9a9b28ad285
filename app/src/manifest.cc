#include "manifest.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/unique_fd.h"

namespace cabinet::app {
namespace {

using Json = nlohmann::json;

// Window sizes beyond this are no window any display shows.
constexpr int kMaxWindowSide = 32767;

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

Error mustBe(std::string_view key, std::string_view what) {
  return fail("cabinet.json: \"" + std::string(key) + "\" must be " + std::string(what));
}

template <typename List>
bool contains(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <typename List>
std::string joined(const List& list) {
  std::string text;
  for (std::string_view item : list) text += (text.empty() ? "" : ", ") + std::string(item);
  return text;
}

template <std::size_t N>
void warnAboutUnknownKeys(const Json& object, const std::array<std::string_view, N>& known,
                          std::string_view prefix, std::vector<std::string>& warnings) {
  for (const auto& [key, value] : object.items()) {
    if (contains(known, key)) continue;
    warnings.push_back("cabinet.json: unknown key \"" + std::string(prefix) + key + "\" (ignored)");
  }
}

bool hasControlCharacter(std::string_view text, bool newlinesAllowed) {
  return std::any_of(text.begin(), text.end(), [&](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && !(newlinesAllowed && c == '\n')) || c == 0x7f;
  });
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
bool allOf(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return isAlnum(c) || extra.find(c) != std::string_view::npos; });
}

// A digit, then A-Z a-z 0-9 . + ~ (Debian's versions, without revisions).
bool isVersion(std::string_view text) {
  return !text.empty() && isDigit(text[0]) && allOf(text, ".+~");
}

// a-z 0-9 first, then a-z 0-9 + -.
bool isCommandName(std::string_view text) {
  return !text.empty() && (isLower(text[0]) || isDigit(text[0])) &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return isLower(c) || isDigit(c) || c == '+' || c == '-'; });
}

// YYYY-MM-DD with a month 01-12 and a day 01-31.
bool isDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!isDigit(text[i])) return false;
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A domain of at least two labels of A-Z a-z 0-9 -.
bool isDomain(std::string_view text) {
  std::size_t labels = 0;
  for (std::size_t start = 0;; ++labels) {
    const std::size_t dot = text.find('.', start);
    const std::string_view label = text.substr(start, dot - start);
    if (label.empty() || !allOf(label, "-")) return false;
    if (dot == std::string_view::npos) return labels + 1 >= 2;
    start = dot + 1;
  }
}

bool isEmail(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  return allOf(text.substr(0, at), "._%+-") && isDomain(text.substr(at + 1));
}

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
  if (host.empty() || !allOf(host, ".-")) return false;
  rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  if (rest.starts_with(":")) {
    const std::size_t portEnd = rest.find('/');
    const std::string_view port =
        rest.substr(1, portEnd == std::string_view::npos ? portEnd : portEnd - 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) return false;
    rest = portEnd == std::string_view::npos ? std::string_view() : rest.substr(portEnd);
  }
  return std::none_of(rest.begin(), rest.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\';
  });
}

// An SPDX licence identifier: A-Z a-z 0-9 first, then those and . -, maybe a final +.
bool isSpdxId(std::string_view text) {
  if (text.ends_with("+")) text.remove_suffix(1);
  return !text.empty() && isAlnum(text[0]) && allOf(text, ".-");
}

// One line of text, 1 to `most` bytes; else the failure names the rule it
// breaks, for a message about its key.
Result<> lineRule(const std::string& value, std::size_t most) {
  if (value.empty()) return fail("text that is not empty");
  if (hasControlCharacter(value, false))
    return fail("one line of text (it holds a control character)");
  if (value.size() > most) return fail("at most " + std::to_string(most) + " characters long");
  return {};
}

constexpr const char* kVersionRule = "a version that starts with a digit, then A-Z a-z 0-9 . + ~";

// SPDX: identifiers, "LicenseRef-" ones, a trailing "+", AND/OR/WITH, brackets.
bool isSpdxExpression(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (c == ' ' || c == '(' || c == ')') {
      if (!token.empty()) tokens.push_back(std::exchange(token, {}));
      if (c != ' ') tokens.emplace_back(1, c);
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  int depth = 0;
  bool wantOperand = true;
  for (const std::string& t : tokens) {
    if (t == "(") {
      if (!wantOperand) return false;
      ++depth;
    } else if (t == ")") {
      if (wantOperand || --depth < 0) return false;
    } else if (t == "AND" || t == "OR" || t == "WITH") {
      if (wantOperand) return false;
      wantOperand = true;
    } else {
      if (!wantOperand || !isSpdxId(t)) return false;
      wantOperand = false;
    }
  }
  return !tokens.empty() && !wantOperand && depth == 0;
}

Result<> readWindow(const Json& json, WindowManifest& window, std::vector<std::string>& warnings) {
  if (!json.is_object()) return mustBe("window", "an object");
  for (const auto& [key, field] :
       {std::pair{"fullscreen", &window.fullscreen}, {"resizable", &window.resizable}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_boolean()) return mustBe(std::string("window.") + key, "true or false");
    *field = it->get<bool>();
  }
  for (const auto& [key, field] : {std::pair{"width", &window.width}, {"height", &window.height}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_number_integer() || it->get<long long>() < 1 ||
        it->get<long long>() > kMaxWindowSide)
      return mustBe(std::string("window.") + key,
                    "a whole number of pixels from 1 to " + std::to_string(kMaxWindowSide));
    *field = it->get<int>();
  }
  static constexpr std::array<std::string_view, 4> kKnown{"fullscreen", "width", "height",
                                                          "resizable"};
  warnAboutUnknownKeys(json, kKnown, "window.", warnings);
  return {};
}

Result<> readDeveloper(const Json& json, Manifest& manifest, std::vector<std::string>& warnings) {
  constexpr const char* kWhat = "an object {\"name\": \"...\", \"email\": \"...\"}";
  if (!json.is_object()) return mustBe("developer", kWhat);
  Developer developer;
  for (const auto& [key, field] :
       {std::pair{"name", &developer.name}, {"email", &developer.email}}) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return mustBe("developer", kWhat);
    *field = it->get<std::string>();
  }
  if (Result<> rule = lineRule(developer.name, 100); !rule.ok())
    return mustBe("developer.name", rule.error().message);
  if (developer.name.find_first_of("<>,") != std::string::npos)
    return mustBe("developer.name", "a name without < > or ,");
  if (!isEmail(developer.email))
    return mustBe("developer.email", "an email address such as games@example.com");
  static constexpr std::array<std::string_view, 2> kKnown{"name", "email"};
  warnAboutUnknownKeys(json, kKnown, "developer.", warnings);
  manifest.developer = std::move(developer);
  return {};
}

Result<> readTextList(const Json& json, std::string_view key, std::vector<std::string>& list,
                      auto&& rule) {
  if (!json.is_array()) return mustBe(key, "a list");
  for (const Json& item : json) {
    if (!item.is_string()) return mustBe(key, "a list of text");
    std::string value = item.get<std::string>();
    if (Result<> why = rule(value); !why.ok())
      return mustBe(key, why.error().message + ": \"" + value + "\" is not");
    list.push_back(std::move(value));
  }
  return {};
}

Result<> readScreenshots(const Json& json, Manifest& manifest) {
  constexpr const char* kWhat =
      "a list of https URLs or {\"url\": \"https://...\", \"caption\": \"...\"}";
  if (!json.is_array()) return mustBe("screenshots", kWhat);
  for (const Json& item : json) {
    Screenshot shot;
    const Json* url = &item;
    if (item.is_object()) {
      const auto it = item.find("url");
      if (it == item.end()) return mustBe("screenshots", kWhat);
      url = &*it;
      if (const auto caption = item.find("caption"); caption != item.end()) {
        if (!caption->is_string() || !lineRule(caption->get<std::string>(), 100).ok())
          return mustBe("screenshots", "captioned with one line of text");
        shot.caption = caption->get<std::string>();
      }
    }
    if (!url->is_string() || !isWebUrl(url->get<std::string>(), true))
      return mustBe("screenshots", kWhat);
    shot.url = url->get<std::string>();
    manifest.screenshots.push_back(std::move(shot));
  }
  return {};
}

Result<> readContentRating(const Json& json, Manifest& manifest) {
  if (!json.is_object())
    return mustBe("contentRating",
                  "an object of OARS 1.1 ids, e.g. {\"violence-cartoon\": \"mild\"}");
  for (const auto& [key, value] : json.items()) {
    if (!contains(kContentRatingIds, key))
      return mustBe("contentRating", "keyed by OARS 1.1 ids: \"" + key + "\" is none");
    if (!value.is_string() || !contains(kContentRatingValues, value.get<std::string>()))
      return mustBe("contentRating." + key, joined(kContentRatingValues));
    manifest.contentRating.emplace_back(key, value.get<std::string>());
  }
  return {};
}

Result<> readReleases(const Json& json, Manifest& manifest) {
  constexpr const char* kWhat =
      "a list of {\"version\": \"1.0\", \"date\": \"YYYY-MM-DD\", \"description\": \"...\"}";
  if (!json.is_array()) return mustBe("releases", kWhat);
  for (const Json& item : json) {
    if (!item.is_object()) return mustBe("releases", kWhat);
    const auto version = item.find("version");
    const auto date = item.find("date");
    if (version == item.end() || date == item.end() || !version->is_string() || !date->is_string())
      return mustBe("releases", kWhat);
    Release release{version->get<std::string>(), date->get<std::string>(), {}};
    if (!isVersion(release.version)) return mustBe("releases.version", kVersionRule);
    if (!isDate(release.date)) return mustBe("releases.date", "a date as YYYY-MM-DD");
    if (const auto text = item.find("description"); text != item.end()) {
      if (!text->is_string() || text->get<std::string>().empty() ||
          hasControlCharacter(text->get<std::string>(), true))
        return mustBe("releases.description", "text");
      release.description = text->get<std::string>();
    }
    manifest.releases.push_back(std::move(release));
  }
  return {};
}

Result<> readSchemes(const Json& json, Manifest& manifest) {
  constexpr const char* kWhat = "a list of URL schemes (a letter, then letters, + - .)";
  if (!json.is_array()) return mustBe("urlSchemes", kWhat);
  for (const Json& scheme : json) {
    if (!scheme.is_string() || !isUrlScheme(scheme.get<std::string>()))
      return mustBe("urlSchemes", kWhat);
    const std::string name = scheme.get<std::string>();
    if (const std::optional<std::string> why = urlSchemeRefusal(name))
      return fail("cabinet.json: \"urlSchemes\": \"" + name + "\" " + *why);
    manifest.urlSchemes.push_back(name);
  }
  return {};
}

Result<> readStrings(const Json& json, Manifest& manifest) {
  struct Text {
    const char* key;
    std::optional<std::string>* field;
    std::size_t most;
    bool lines;
  };
  for (const auto& [key, field, most, lines] :
       {Text{"title", &manifest.title, 100, false}, Text{"version", &manifest.version, 64, false},
        Text{"icon", &manifest.icon, 255, false}, Text{"command", &manifest.command, 64, false},
        Text{"license", &manifest.license, 200, false},
        Text{"homepage", &manifest.homepage, 2000, false},
        Text{"summary", &manifest.summary, 80, false},
        Text{"description", &manifest.description, 4000, true},
        Text{"appId", &manifest.appId, 255, false}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_string()) return mustBe(key, "text");
    std::string value = it->get<std::string>();
    if (lines) {
      if (value.empty() || hasControlCharacter(value, true) || value.size() > most)
        return mustBe(key, "text of 1 to " + std::to_string(most) + " characters");
    } else if (Result<> rule = lineRule(value, most); !rule.ok()) {
      return mustBe(key, rule.error().message);
    }
    *field = std::move(value);
  }
  if (manifest.appId && !g_application_id_is_valid(manifest.appId->c_str()))
    return mustBe("appId", "an application id such as com.example.Game");
  if (manifest.version && !isVersion(*manifest.version)) return mustBe("version", kVersionRule);
  if (manifest.icon && manifest.icon->front() == '/')
    return mustBe("icon", "a path inside the game folder");
  if (manifest.command && !isCommandName(*manifest.command))
    return mustBe("command", "a command name of a-z 0-9 + - (e.g. star-catcher)");
  if (manifest.license && !isSpdxExpression(*manifest.license))
    return mustBe("license", "an SPDX licence expression such as MIT or GPL-3.0-or-later");
  if (manifest.homepage && !isWebUrl(*manifest.homepage, false))
    return mustBe("homepage", "an http or https URL");
  if (manifest.summary && manifest.summary->back() == '.')
    return mustBe("summary", "a phrase that does not end with a full stop");
  return {};
}

}  // namespace

bool isUrlScheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x80 && std::isalnum(c)) || c == '+' || c == '-' || c == '.';
  });
}

std::optional<std::string> urlSchemeRefusal(std::string_view scheme) {
  if (contains(kReservedSchemes, scheme) || scheme.starts_with("web+") ||
      scheme.starts_with("ms-") || scheme.starts_with("x-"))
    return "belongs to the web or the system, not to one game";
  if (std::any_of(scheme.begin(), scheme.end(), [](char c) { return std::isupper(c); }))
    return "must be in lower case (schemes are compared without case)";
  if (std::any_of(scheme.begin(), scheme.end(), [](char c) { return std::isdigit(c); }))
    return "holds a digit: Debian 12's xdg-open takes such a link for a file name";
  if (scheme.size() < 3 || scheme.size() > 40) return "must be 3 to 40 characters long";
  return std::nullopt;
}

std::span<const std::string_view> reservedUrlSchemes() {
  return kReservedSchemes;
}
std::span<const std::string_view> gameCategories() {
  return kGameCategories;
}
std::span<const std::string_view> contentRatingIds() {
  return kContentRatingIds;
}

Result<ManifestReading> parseManifest(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return fail("cabinet.json is not valid JSON");
  if (!json.is_object()) return fail("cabinet.json must hold a JSON object");
  Manifest manifest;
  std::vector<std::string> warnings;
  static constexpr std::array<std::string_view, 20> kKnown{"appId",
                                                           "title",
                                                           "version",
                                                           "icon",
                                                           "urlSchemes",
                                                           "window",
                                                           "pauseAudioInBackground",
                                                           "crossOriginIsolated",
                                                           "command",
                                                           "developer",
                                                           "license",
                                                           "homepage",
                                                           "summary",
                                                           "description",
                                                           "categories",
                                                           "keywords",
                                                           "screenshots",
                                                           "contentRating",
                                                           "releases",
                                                           "network"};
  warnAboutUnknownKeys(json, kKnown, "", warnings);
  if (Result<> read = readStrings(json, manifest); !read.ok()) return read.error();
  for (const auto& [key, field] :
       {std::pair{"pauseAudioInBackground", &manifest.pauseAudioInBackground},
        {"crossOriginIsolated", &manifest.crossOriginIsolated},
        {"network", &manifest.network}}) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_boolean()) return mustBe(key, "true or false");
    *field = it->get<bool>();
  }
  // A list item's rule: the failure says what the items must be.
  const auto category = [](const std::string& value) -> Result<> {
    if (contains(kGameCategories, value)) return {};
    return fail("freedesktop game categories (" + joined(kGameCategories) + ")");
  };
  const auto keyword = [](const std::string& value) -> Result<> {
    if (Result<> rule = lineRule(value, 50); !rule.ok())
      return fail("keywords of " + rule.error().message);
    if (value.find(';') != std::string::npos) return fail("keywords without ;");
    return {};
  };
  using Reader = std::function<Result<>(const Json&)>;
  const std::pair<const char*, Reader> readers[] = {
      {"urlSchemes", [&](const Json& j) { return readSchemes(j, manifest); }},
      {"window", [&](const Json& j) { return readWindow(j, manifest.window, warnings); }},
      {"developer", [&](const Json& j) { return readDeveloper(j, manifest, warnings); }},
      {"categories",
       [&](const Json& j) { return readTextList(j, "categories", manifest.categories, category); }},
      {"keywords",
       [&](const Json& j) { return readTextList(j, "keywords", manifest.keywords, keyword); }},
      {"screenshots", [&](const Json& j) { return readScreenshots(j, manifest); }},
      {"contentRating", [&](const Json& j) { return readContentRating(j, manifest); }},
      {"releases", [&](const Json& j) { return readReleases(j, manifest); }},
  };
  for (const auto& [key, reader] : readers) {
    const auto it = json.find(key);
    if (it == json.end()) continue;
    if (Result<> read = reader(*it); !read.ok()) return read.error();
  }
  return ManifestReading{std::move(manifest), std::move(warnings)};
}

Result<ManifestReading> readManifest(const std::filesystem::path& webRoot) {
  const std::filesystem::path path = webRoot / "cabinet.json";
  const auto cannotRead = [&](int error) {
    return fail("cannot read " + path.string() + ": " + std::strerror(error));
  };
  // Non-blocking: a named pipe in its place must not hold the shell up before
  // the check below refuses it.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return ManifestReading{};
    return cannotRead(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return cannotRead(errno);
  if (!S_ISREG(info.st_mode)) return fail("cannot read " + path.string() + ": not a file");
  std::string text;
  char buffer[65536];
  for (;;) {
    const base::FdTransfer got = base::readFull(fd.get(), buffer, sizeof buffer);
    if (!got.ok()) return cannotRead(got.error);
    text.append(buffer, got.bytes);
    if (got.bytes < sizeof buffer) break;  // the end of the file
  }
  Result<ManifestReading> result = parseManifest(text);
  // The shell's words, naming the file: "/games/x/cabinet.json: ..."
  constexpr std::string_view kName = "cabinet.json";
  if (result.ok() || !result.error().message.starts_with(kName)) return result;
  return fail(path.string() + result.error().message.substr(kName.size()));
}

std::string manifestToJson(const Manifest& m) {
  Json json = Json::object();
  const auto put = [&](const char* key, const auto& field) {
    if (field) json[key] = *field;
  };
  put("appId", m.appId);
  put("title", m.title);
  put("version", m.version);
  put("icon", m.icon);
  put("command", m.command);
  put("license", m.license);
  put("homepage", m.homepage);
  put("summary", m.summary);
  put("description", m.description);
  put("pauseAudioInBackground", m.pauseAudioInBackground);
  put("crossOriginIsolated", m.crossOriginIsolated);
  put("network", m.network);
  json["urlSchemes"] = m.urlSchemes;
  json["categories"] = m.categories;
  json["keywords"] = m.keywords;
  Json window = Json::object();
  for (const auto& [key, field] :
       {std::pair{"fullscreen", m.window.fullscreen}, {"resizable", m.window.resizable}})
    if (field) window[key] = *field;
  for (const auto& [key, field] : {std::pair{"width", m.window.width}, {"height", m.window.height}})
    if (field) window[key] = *field;
  json["window"] = window;
  if (m.developer) json["developer"] = {{"name", m.developer->name}, {"email", m.developer->email}};
  json["screenshots"] = Json::array();
  for (const Screenshot& shot : m.screenshots) {
    Json item = {{"url", shot.url}};
    if (shot.caption) item["caption"] = *shot.caption;
    json["screenshots"].push_back(item);
  }
  json["contentRating"] = Json::object();
  for (const auto& [id, value] : m.contentRating) json["contentRating"][id] = value;
  json["releases"] = Json::array();
  for (const Release& release : m.releases) {
    Json item = {{"version", release.version}, {"date", release.date}};
    if (release.description) item["description"] = *release.description;
    json["releases"].push_back(item);
  }
  return json.dump(2);
}

}  // namespace cabinet::app
