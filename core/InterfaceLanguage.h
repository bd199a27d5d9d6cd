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

// LanguageOfLocale over this process's environment.
[[nodiscard]] Language LanguageFromEnvironment();

} // namespace pelrin
