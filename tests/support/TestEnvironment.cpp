// Linked into every test program: whatever starts a test (ctest, a developer by hand,
// a debugger), searches go to the loopback broadcast address only and the built
// helper programs are found.
#include <cstdlib>

namespace {

struct TestEnvironment
{
    TestEnvironment()
    {
        setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
        setenv("PELRIN_BIN_DIR", PELRIN_BUILD_BIN_DIR, 0);
        setenv("PELRIN_LIB_DIR", PELRIN_BUILD_LIB_DIR, 0);
        setenv("PELRIN_SOURCE_DIR", PELRIN_SOURCE_TREE, 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The window and every tool speak the source's language, whatever the locale of
        // the one running the tests; a test of another language asks for it.
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("LANGUAGE");
        unsetenv("PELRIN_LANG");
    }
};

const TestEnvironment g_testEnvironment;

} // namespace
