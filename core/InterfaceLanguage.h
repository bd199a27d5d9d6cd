#pragma once

#include <optional>
#include <string_view>

namespace pelrin {

// The languages the window speaks. Chinese is the source of every text and the default.
enum class Language
{
    Chinese,
    English,
};

// The language a command line names: "zh" or "en"; nullopt for anything else.
[[nodiscard]] std::optional<Language> ParseLanguage(std::string_view name);

// The language asked for by the locale variables, as message catalogues read them: the
// first set of LC_ALL, LC_MESSAGES and LANG is the locale of messages; when it is "C" or
// "POSIX" (with or without a codeset) the texts stay the source's and LANGUAGE is ignored,
// otherwise LANGUAGE's list (a:b:c) is read first, then the locale itself. The first name
// of a language we speak decides; a name of any other language is passed over; nothing
// that names one gives Chinese. Null or empty values count as unset.
[[nodiscard]] Language LanguageOfLocale(const char* language, const char* lcAll,
                                        const char* lcMessages, const char* lang);

// The variable that carries a language chosen on a command line (pelrin --lang) to the
// programs started from there: "en" or "zh", over the locale's.
constexpr const char* LanguageVariable = "PELRIN_LANG";

// The language of LanguageVariable when it names one, else LanguageOfLocale over this
// process's environment.
[[nodiscard]] Language LanguageFromEnvironment();

// The name ParseLanguage takes for that language.
[[nodiscard]] const char* LanguageName(Language language);

} // namespace pelrin
