#pragma once

#include "devices/DeviceRecords.h"
#include "tests/support/ChildProcess.h"

#include <cstdint>
#include <string>
#include <vector>

// One convsim for one test: its own protocol port (also set as PELRIN_DEVICE_PORT in
// the test process, for the library), an address range of its own, and device local
// ports picked by the kernel, so tests run in parallel without meeting.
class ConvsimProcess
{
public:
    ~ConvsimProcess();

    // Starts convsim with count devices plus extraArgs and waits for its ready line.
    [[nodiscard]] bool Start(int count, const std::vector<std::string>& extraArgs = {});

    // Starts again with the same addresses and arguments (after Stop), on a protocol
    // port taken anew: the old one was free meanwhile, and may have been taken.
    [[nodiscard]] bool Restart();

    // SIGTERM; the exit's wait status.
    int Stop(int signal = SIGTERM);

    // The protocol port, once started.
    [[nodiscard]] std::uint16_t Port() const { return m_port; }
    [[nodiscard]] std::uint32_t FirstIp() const { return m_firstIp; }
    [[nodiscard]] std::string IpText(int index) const;
    [[nodiscard]] static std::string MacText(int index);
    // The entry FindConverter fills for device index.
    [[nodiscard]] DeviceEntry Entry(int index) const;
    // The command line, with the protocol port once started (0, a free one, before).
    [[nodiscard]] std::vector<std::string> Arguments() const;
    ChildProcess& Process() { return m_process; }

    // A range of loopback addresses for this test process: 1024 addresses from the
    // returned one on are ours.
    [[nodiscard]] static std::uint32_t TestAddressBase();

private:
    ChildProcess m_process;
    std::uint16_t m_port = 0;
    std::uint32_t m_firstIp = 0;
    int m_count = 0;
    std::vector<std::string> m_extraArgs;
};

// Waits for the ready line of a convsim started with --port 0 and returns the protocol
// port it names; 0 when no such line came.
[[nodiscard]] std::uint16_t WaitUntilReady(ChildProcess& convsim, int timeoutMs);

// A DeviceEntry with the given texts (each cut to its field).
[[nodiscard]] DeviceEntry MakeEntry(const std::string& ip, const std::string& mac);
