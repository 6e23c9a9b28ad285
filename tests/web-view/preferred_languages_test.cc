/*
 * Checks how locale variables become the language tags a page is told. The table runs
 * preferredLanguages() on made-up environments through a lookup function, so the variables of the
 * machine running the test play no part. A separate test calls languageTag() on single locales,
 * where a refusal shows as nullopt instead of being hidden by the en-US fallback.
 */
#include "cabinet/webview/preferred_languages.h"

#include <gtest/gtest.h>

#include <map>

namespace cabinet::webview {
namespace {

using Tags = std::vector<std::string>;

struct LanguageCase {
  const char* name;
  std::map<std::string, std::string> environment;
  Tags tags;
};

class PreferredLanguagesTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(PreferredLanguagesTest, AsGettextReadsThem) {
  const auto& environment = GetParam().environment;
  // Answers as getenv() does: nullptr for an unset variable, a pointer to an empty string for one
  // set to nothing. The pointers stay valid because the map belongs to the test's parameter and
  // outlives the call.
  const Tags tags = preferredLanguages([&](const char* name) -> const char* {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(tags, GetParam().tags);
}

// LC_ALL, then LC_MESSAGES, then LANG picks the locale, and LANGUAGE replaces it only when that
// locale is set and is not C. In "::fr_FR:x:fr_FR.UTF-8:C:en" the empty entries, "x" and "C" make
// no tag and the second French entry repeats the first, leaving fr-FR and en. A list with nothing
// usable falls back to the locale, here ko-KR.
INSTANTIATE_TEST_SUITE_P(
    Environments, PreferredLanguagesTest,
    ::testing::Values(
        LanguageCase{"Nothing", {}, {"en-US"}},
        LanguageCase{"CUtf8", {{"LANG", "C.UTF-8"}}, {"en-US"}},
        LanguageCase{"C", {{"LANG", "C"}}, {"en-US"}},
        LanguageCase{"Posix", {{"LC_ALL", "POSIX"}}, {"en-US"}},
        LanguageCase{"Lang", {{"LANG", "fr_FR.UTF-8"}}, {"fr-FR"}},
        LanguageCase{"LangWithModifier", {{"LANG", "de_DE.ISO-8859-15@euro"}}, {"de-DE"}},
        LanguageCase{"LanguageOnly", {{"LANG", "ja"}}, {"ja"}},
        LanguageCase{"NumericRegion", {{"LANG", "es_419.UTF-8"}}, {"es-419"}},
        LanguageCase{"ThreeLetterLanguage", {{"LANG", "ast_ES.UTF-8"}}, {"ast-ES"}},
        LanguageCase{"CaseMended", {{"LANG", "PT_br"}}, {"pt-BR"}},
        LanguageCase{"EmptyIsUnset", {{"LC_ALL", ""}, {"LANG", "it_IT.UTF-8"}}, {"it-IT"}},
        LanguageCase{"LcAllFirst",
                     {{"LC_ALL", "nl_NL.UTF-8"}, {"LC_MESSAGES", "sv_SE"}, {"LANG", "fr_FR"}},
                     {"nl-NL"}},
        LanguageCase{"LcMessagesBeforeLang",
                     {{"LC_MESSAGES", "sv_SE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}},
                     {"sv-SE"}},
        LanguageCase{"LanguageList",
                     {{"LANGUAGE", "pt_BR:pt:en"}, {"LANG", "pt_BR.UTF-8"}},
                     {"pt-BR", "pt", "en"}},
        LanguageCase{
            "LanguageListBeforeLocale", {{"LANGUAGE", "de"}, {"LANG", "fr_FR.UTF-8"}}, {"de"}},
        LanguageCase{"LanguageIgnoredUnderC", {{"LANGUAGE", "fr"}, {"LANG", "C.UTF-8"}}, {"en-US"}},
        LanguageCase{"LanguageIgnoredWithoutLocale", {{"LANGUAGE", "fr"}}, {"en-US"}},
        LanguageCase{"LanguageListSkipsBadAndRepeated",
                     {{"LANGUAGE", "::fr_FR:x:fr_FR.UTF-8:C:en"}, {"LANG", "fr_FR.UTF-8"}},
                     {"fr-FR", "en"}},
        LanguageCase{"LanguageListOfNothingUsable",
                     {{"LANGUAGE", "C:x"}, {"LANG", "ko_KR.UTF-8"}},
                     {"ko-KR"}},
        LanguageCase{"LocaleThatMakesNoTag", {{"LANG", "bogus_locale!"}}, {"en-US"}},
        LanguageCase{"LocaleWithBadRegion", {{"LANG", "en_USA"}}, {"en-US"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageTag, OneLocale) {
  EXPECT_EQ(languageTag("sr_RS@latin"), "sr-RS");
  EXPECT_EQ(languageTag("en_GB.utf8"), "en-GB");
  EXPECT_EQ(languageTag("C.UTF-8"), std::nullopt);
  EXPECT_EQ(languageTag(""), std::nullopt);
  EXPECT_EQ(languageTag("e"), std::nullopt);
  // A trailing underscore without a region spoils the whole locale; it is not cut down to "en".
  EXPECT_EQ(languageTag("en_"), std::nullopt);
  // Two letters to a reader, but in UTF-8 four bytes, none of them an ASCII letter.
  EXPECT_EQ(languageTag("éé"), std::nullopt);
}

}  // namespace
}  // namespace cabinet::webview
