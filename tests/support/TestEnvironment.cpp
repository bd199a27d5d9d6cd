// Linked into every test program: whatever starts a test (ctest, a developer by hand,
// a debugger), searches go to the loopback broadcast address only, the built helper
// programs are found, and the test has a home of its own.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// HOME and the XDG folders in a fresh directory, removed when the test program ends, so
// no test writes into the home of whoever runs it (port logs, settings, the files of a
// D-Bus session) or finds something of theirs there. Tests that need other folders set
// them themselves.
class PrivateHome
{
public:
    PrivateHome()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelrin-home-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::abort(); // no test may run in the user's own home
        }
        m_root = pattern;
        for (const auto& [variable, folder] : Folders) {
            const std::string path = m_root + "/" + folder;
            if (mkdir(path.c_str(), 0700) != 0 || setenv(variable, path.c_str(), 1) != 0) {
                std::abort();
            }
        }
    }
    ~PrivateHome()
    {
        // A forked child that ends normally must not take its parent's home away.
        if (getpid() == m_owner) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    static constexpr std::pair<const char*, const char*> Folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };

    std::string m_root;
    pid_t m_owner = getpid();
};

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

    PrivateHome home;
};

const TestEnvironment g_testEnvironment;

} // namespace
