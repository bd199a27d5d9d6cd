// The window's language from the locale variables and from --lang.
#include "core/InterfaceLanguage.h"

#include <gtest/gtest.h>

namespace {

using pelrin::Language;

struct LocaleCase
{
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
};

class LanguageOfLocaleTest : public testing::TestWithParam<LocaleCase>
{
};

TEST_P(LanguageOfLocaleTest, FollowsThePrecedenceOfMessageCatalogues)
{
    const LocaleCase& c = GetParam();
    EXPECT_EQ(pelrin::LanguageOfLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
}

constexpr Language En = Language::English;
constexpr Language Zh = Language::Chinese;

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageOfLocaleTest,
    testing::Values(
        // Nothing set, empty values, the C and POSIX locales: the source texts.
        LocaleCase{nullptr, nullptr, nullptr, nullptr, Zh}, LocaleCase{"", "", "", "", Zh},
        LocaleCase{nullptr, nullptr, nullptr, "C", Zh},
        LocaleCase{nullptr, nullptr, nullptr, "C.UTF-8", Zh},
        LocaleCase{nullptr, "POSIX", nullptr, "en_US.UTF-8", Zh},
        // English in any spelling of the locale name.
        LocaleCase{nullptr, nullptr, nullptr, "en", En},
        LocaleCase{nullptr, nullptr, nullptr, "en_US.UTF-8", En},
        LocaleCase{nullptr, nullptr, nullptr, "en_GB@euro", En},
        LocaleCase{nullptr, nullptr, nullptr, "zh_CN.UTF-8", Zh},
        // LC_ALL over LC_MESSAGES over LANG; an empty one is passed over.
        LocaleCase{nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Zh},
        LocaleCase{nullptr, "", "en_US.UTF-8", "zh_CN.UTF-8", En},
        LocaleCase{nullptr, nullptr, "zh_CN.UTF-8", "en_US.UTF-8", Zh},
        // LANGUAGE's list comes first, its first language we speak decides...
        LocaleCase{"en", nullptr, nullptr, "zh_CN.UTF-8", En},
        LocaleCase{"de:fr:en_GB:zh", nullptr, nullptr, "de_DE.UTF-8", En},
        LocaleCase{"zh_CN:en", nullptr, nullptr, "en_US.UTF-8", Zh},
        // ...and without one the locale does; a language we lack gives the source.
        LocaleCase{"de:fr", nullptr, nullptr, "en_US.UTF-8", En},
        LocaleCase{nullptr, nullptr, nullptr, "de_DE.UTF-8", Zh},
        // Under the C locale LANGUAGE is ignored, as message catalogues do.
        LocaleCase{"en", nullptr, nullptr, "C.UTF-8", Zh},
        LocaleCase{"en", nullptr, nullptr, nullptr, Zh}));

TEST(ParseLanguageTest, TakesOnlyTheTwoNames)
{
    EXPECT_EQ(pelrin::ParseLanguage("en"), Language::English);
    EXPECT_EQ(pelrin::ParseLanguage("zh"), Language::Chinese);
    for (const char* bad : {"", "EN", "english", "en_US", "de", "zh "}) {
        EXPECT_EQ(pelrin::ParseLanguage(bad), std::nullopt) << bad;
    }
}

} // namespace
