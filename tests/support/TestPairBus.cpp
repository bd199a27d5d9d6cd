/*
 * Runs a private vspbusd and creates a first pair on it. The constructor sets the folders in this
 * process, so it must run before the control library is used; StartWithPair gives the daemon the
 * same two folders and waits for its ready line before it asks for the pair.
 */
#include "tests/support/TestPairBus.h"

#include "platform/vspd/vspdctl.h"

#include <cstdlib>

TestPairBus::TestPairBus() : m_vcomDir(m_dir.File("vcom")), m_stateDir(m_dir.File("state"))
{
    setenv("VCOM_DIR", m_vcomDir.c_str(), 1);
    setenv("VSPD_STATE_DIR", m_stateDir.c_str(), 1);
}

TestPairBus::~TestPairBus()
{
    (void)m_daemon.Stop(SIGTERM, 20000);
}

bool TestPairBus::StartWithPair(const std::string& port, const std::string& peer,
                                std::string* error)
{
    if (!m_daemon.Start({BuiltProgram("vspbusd")},
                        {"VCOM_DIR=" + m_vcomDir, "VSPD_STATE_DIR=" + m_stateDir}) ||
        !m_daemon.WaitForLine("vspbusd: ready", 20000)) {
        if (error) {
            *error = "vspbusd did not start";
        }
        return false;
    }
    if (!CreatePair(port.c_str(), peer.c_str())) {
        if (error) {
            *error = std::string("CreatePair: ") + VspdLastErrorMessage();
        }
        return false;
    }
    return true;
}
