/*
 * Picks the interface language from environment strings. An explicit choice in LanguageVariable is
 * tried first and must match exactly; otherwise the locale variables decide, with their codeset
 * and region cut off before comparing. Chinese is the answer whenever nothing names a known
 * language, so callers always get a usable value.
 */
#include "core/InterfaceLanguage.h"

#include <cstdlib>

namespace pelrin {
namespace {

bool IsSet(const char* value)
{
    return value && *value;
}

// The language part of a locale name: "en" of "en_US.UTF-8@euro".
std::string_view LanguagePart(std::string_view locale)
{
    return locale.substr(0, locale.find_first_of("_.@"));
}

std::optional<Language> LanguageOfName(std::string_view locale)
{
    const std::string_view language = LanguagePart(locale);
    if (language == "en") {
        return Language::English;
    }
    if (language == "zh") {
        return Language::Chinese;
    }
    return std::nullopt;
}

} // namespace

std::optional<Language> ParseLanguage(std::string_view name)
{
    // Exact match only: "en_US" is refused here, while LanguageOfName accepts it as "en".
    if (name == "en") {
        return Language::English;
    }
    if (name == "zh") {
        return Language::Chinese;
    }
    return std::nullopt;
}

Language LanguageOfLocale(const char* language, const char* lcAll, const char* lcMessages,
                          const char* lang)
{
    // Only the first set variable counts: with LC_ALL "de_DE" and LANG "en_US" the locale is
    // "de_DE", and LANG is not looked at.
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    if (!IsSet(locale)) {
        return Language::Chinese;
    }
    const std::string_view name = LanguagePart(locale);
    // LanguagePart has cut the codeset, so "C.UTF-8" lands here too, before LANGUAGE is read.
    if (name == "C" || name == "POSIX") {
        return Language::Chinese;
    }
    if (IsSet(language)) {
        std::string_view list = language;
        // "de:en:zh" passes over "de" and returns English at "en". Empty items match nothing, and
        // the last item leaves an empty view that ends the loop.
        while (!list.empty()) {
            const auto colon = list.find(':');
            if (const auto found = LanguageOfName(list.substr(0, colon))) {
                return *found;
            }
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        }
    }
    return LanguageOfName(locale).value_or(Language::Chinese);
}

const char* LanguageName(Language language)
{
    return language == Language::English ? "en" : "zh";
}

Language LanguageFromEnvironment()
{
    if (const char* chosen = std::getenv(LanguageVariable)) {
        if (const auto language = ParseLanguage(chosen)) {
            return *language;
        }
    }
    return LanguageOfLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                            std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

} // namespace pelrin
