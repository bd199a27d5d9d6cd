// The pair bus's public port rules: names and the port directory, from C++ and from C.
#include "platform/vspd/vspdport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// PortRulesFromC.c defines both of these, compiled as C, so the names need C linkage to link. The
// two declarations are kept in step with that file by hand: C linkage leaves parameter types out
// of the symbol, so a mismatch would link without complaint.
extern "C" size_t PortDirectoryFromC(char* buffer, size_t capacity);
extern "C" int PortNameFromC(const char* name, size_t length);

namespace {

// Test names stay the same from one run to the next: the case's number.
const auto CaseNumber = [](const auto& info) { return "Case" + std::to_string(info.index); };

struct NameCase
{
    // A std::string keeps its own length, so a name with a NUL inside reaches the rule whole.
    std::string name;
    bool valid;
};

class PortNameRule : public testing::TestWithParam<NameCase>
{
};

TEST_P(PortNameRule, TakesThreeToNineLettersAndDigitsOnly)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(VspdIsValidPortName(c.name.data(), c.name.size()) != 0, c.valid) << c.name;
    EXPECT_EQ(PortNameFromC(c.name.data(), c.name.size()) != 0, c.valid) << c.name;
}

// The length limits are tried from both sides: COM123456 has nine characters and passes,
// COM1234567 has ten, CO two. The NUL case needs the explicit length 5, since the bare literal
// would end at the NUL and be refused merely as the two-letter CO. The last name is four bytes
// long, so its bytes are what rule it out, not its length.
INSTANTIATE_TEST_SUITE_P(Names, PortNameRule,
                         testing::Values(NameCase{"COM5", true}, NameCase{"con12", true},
                                         NameCase{"COM123456", true}, NameCase{"CO", false},
                                         NameCase{"COM1234567", false}, NameCase{"", false},
                                         NameCase{"COM/5", false}, NameCase{"../COM", false},
                                         NameCase{"COM 5", false}, NameCase{"COM5.", false},
                                         NameCase{std::string("CO\0M5", 5), false},
                                         NameCase{"\xC4\xE3\xBA\xC3", false}),
                         CaseNumber);

struct DirectoryCase
{
    const char* vcomDir;    // nullptr: unset
    const char* runtimeDir; // nullptr: unset
    // The word "fallback" is a third form, replaced in the test by the per-user path, which is
    // known only at run time.
    std::string expected;   // empty: refused
};

std::string UserFallback()
{
    return "/tmp/vcom-" + std::to_string(geteuid());
}

// An unset variable and an empty one are different inputs, and the cases use both: nullptr removes
// the variable, "" leaves it set but empty.
void SetOrUnset(const char* name, const char* value)
{
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

class PortDirectoryRule : public testing::TestWithParam<DirectoryCase>
{
};

// Each test runs in a process of its own, so the environment is ours to change.
TEST_P(PortDirectoryRule, FollowsVcomDirThenTheRuntimeDirectory)
{
    const DirectoryCase& c = GetParam();
    SetOrUnset("VCOM_DIR", c.vcomDir);
    SetOrUnset("XDG_RUNTIME_DIR", c.runtimeDir);
    const std::string expected = c.expected == "fallback" ? UserFallback() : c.expected;
    // Both pointers must have one type for this list to compile. The buffer is new for each, so
    // the second call cannot pass on what the first one wrote.
    for (auto* directory : {&VspdPortDirectory, &PortDirectoryFromC}) {
        char buffer[256] = "untouched";
        const size_t length = directory(buffer, sizeof buffer);
        if (expected.empty()) {
            EXPECT_EQ(length, 0u);
            EXPECT_STREQ(buffer, "untouched");
        } else {
            EXPECT_EQ(std::string(buffer), expected);
            EXPECT_EQ(length, expected.size());
        }
    }
}

// Trailing slashes go, but a lone "/" stays. A relative VCOM_DIR is refused outright, even with a
// usable runtime directory, while an empty one counts as unset. A relative XDG_RUNTIME_DIR is
// passed over for the fallback.
INSTANTIATE_TEST_SUITE_P(Environment, PortDirectoryRule,
                         testing::Values(DirectoryCase{"/srv/vcom", "/run/user/7", "/srv/vcom"},
                                         DirectoryCase{"/srv/vcom//", nullptr, "/srv/vcom"},
                                         DirectoryCase{"/", nullptr, "/"},
                                         DirectoryCase{"vcom", "/run/user/7", ""},
                                         DirectoryCase{nullptr, "/run/user/7", "/run/user/7/vcom"},
                                         DirectoryCase{"", "/run/user/7/", "/run/user/7/vcom"},
                                         DirectoryCase{nullptr, "run/user/7", "fallback"},
                                         DirectoryCase{nullptr, nullptr, "fallback"}),
                         CaseNumber);

TEST(PortDirectory, RefusesABufferTooSmallAndWritesNothing)
{
    setenv("VCOM_DIR", "/srv/vcom", 1);
    // "/srv/vcom" has nine characters and needs ten bytes with its NUL, so this buffer is one byte
    // short and the next one fits exactly. The returned length, 9, leaves the NUL out.
    char buffer[9] = "untouche";
    EXPECT_EQ(VspdPortDirectory(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "untouche");
    char exact[10];
    EXPECT_EQ(VspdPortDirectory(exact, sizeof exact), 9u);
    EXPECT_STREQ(exact, "/srv/vcom");
}

} // namespace
