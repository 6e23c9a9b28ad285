/*
 * Turns the POSIX locale variables into an ordered list of language tags without duplicates.
 * preferredLanguages finds the governing locale, reads the LANGUAGE list, and sends each candidate
 * through addTag to languageTag, which rejects what it can't convert. The variable lookup is a
 * parameter, so the same logic works over getenv or any other source. The result holds at least
 * one tag, since the fallback stands in when nothing converts.
 */
#include "cabinet/webview/preferred_languages.h"

#include <algorithm>
#include <cstdlib>

namespace cabinet::webview {
namespace {

constexpr const char* kFallback = "en-US";

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool allOf(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The name without its .codeset and @modifier.
std::string_view bareName(std::string_view locale) {
  return locale.substr(0, locale.find_first_of(".@"));
}

// Compares the bare name, so "C.UTF-8" counts as C too. The match is case-sensitive.
bool isCLocale(std::string_view locale) {
  const std::string_view name = bareName(locale);
  return name == "C" || name == "POSIX";
}

// An empty value counts as unset, so an empty LC_ALL falls through to the next name. The pointer
// returned is the lookup's own and must stay valid while the caller uses it.
const char* firstSet(const std::function<const char*(const char*)>& variable,
                     std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = variable(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

void addTag(std::vector<std::string>& tags, std::string_view locale) {
  std::optional<std::string> tag = languageTag(locale);
  if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end())
    tags.push_back(std::move(*tag));
}

}  // namespace

// "de_DE.UTF-8" is cut to "de_DE", splits at 2 and gives "de-DE"; "es_419" gives "es-419". A
// second part that is neither two letters nor three digits rejects the whole locale instead of
// shortening it, so "zh_Hant_TW" gives nothing.
std::optional<std::string> languageTag(std::string_view locale) {
  if (isCLocale(locale)) return std::nullopt;
  const std::string_view name = bareName(locale);
  const std::size_t split = name.find_first_of("_-");
  const std::string_view language = name.substr(0, split);
  if (language.size() < 2 || language.size() > 3 || !allOf(language, isAlpha)) return std::nullopt;
  std::string tag;
  for (char c : language) tag += lower(c);
  if (split == std::string_view::npos) return tag;
  const std::string_view region = name.substr(split + 1);
  if (region.size() == 2 && allOf(region, isAlpha)) {
    tag += '-';
    for (char c : region) tag += upper(c);
  } else if (region.size() == 3 && allOf(region, isDigit)) {
    tag += '-';
    tag += region;
  } else {
    return std::nullopt;
  }
  return tag;
}

std::vector<std::string> preferredLanguages(
    const std::function<const char*(const char*)>& variable) {
  const char* locale = firstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"});
  // A C locale ends here, so LANGUAGE is ignored even when it is set, as in GNU gettext.
  if (locale == nullptr || isCLocale(locale)) return {kFallback};
  std::vector<std::string> tags;
  if (const char* list = firstSet(variable, {"LANGUAGE"})) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      addTag(tags, rest.substr(0, colon));
      // The last entry must empty the rest explicitly: npos + 1 wraps to 0, and the same text
      // would be read forever. An empty entry, as in "de::fr", is dropped by languageTag's length
      // check.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // The governing locale counts only when LANGUAGE yielded no tag; it is not appended to a list
  // that has some.
  if (tags.empty()) addTag(tags, locale);
  if (tags.empty()) tags.emplace_back(kFallback);
  return tags;
}

std::vector<std::string> preferredLanguagesFromEnvironment() {
  return preferredLanguages([](const char* name) { return std::getenv(name); });
}

}  // namespace cabinet::webview
