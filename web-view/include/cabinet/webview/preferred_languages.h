#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cabinet::webview {

// One POSIX locale name ("fr_FR.UTF-8@euro", "pt_BR", "de") as a BCP 47 tag
// ("fr-FR", "pt-BR", "de"); nothing for C, POSIX or a name that makes no tag.
std::optional<std::string> languageTag(std::string_view locale);

// The player's languages, most wanted first, read as gettext reads them:
// the locale is the first set of LC_ALL, LC_MESSAGES and LANG; unless it is
// C or POSIX, a LANGUAGE list (colon-separated) comes before it. A C locale,
// or nothing usable, gives "en-US". `variable` answers an environment
// variable's value, or null.
std::vector<std::string> preferredLanguages(
    const std::function<const char*(const char*)>& variable);

// The same from this process's environment.
std::vector<std::string> preferredLanguagesFromEnvironment();

}  // namespace cabinet::webview
