/*
 * Opens and unlocks a pty master, makes it non-blocking and keeps the slave's path for others to
 * open.
 */
#include "tests/platform/com2tcp/TestPty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

TestPty::TestPty()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        throw std::runtime_error(std::string("cannot make a pty: ") + std::strerror(errno));
    }
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = name;
}

TestPty::~TestPty()
{
    CloseMaster();
}

void TestPty::CloseMaster()
{
    // The -1 makes a second call harmless, so the destructor can follow an explicit CloseMaster.
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
}
