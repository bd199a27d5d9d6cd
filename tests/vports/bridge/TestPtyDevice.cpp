/*
 * Opens a pseudo-terminal master without making it the controlling terminal, records the path of
 * its slave, and closes the master on destruction.
 */
#include "tests/vports/bridge/TestPtyDevice.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TestPtyDevice::TestPtyDevice()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        return;
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) == 0) {
        m_slavePath = name;
    }
}

TestPtyDevice::~TestPtyDevice()
{
    if (m_master >= 0) {
        close(m_master);
    }
}
