#include "tests/support/ConvsimProcess.h"

#include "core/Ipv4Text.h"
#include "platform/convsim/Emulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

ConvsimProcess::~ConvsimProcess()
{
    Stop();
}

std::uint32_t ConvsimProcess::TestAddressBase()
{
    // 127.X.Y.1 with X from 16 to 215 and Y a multiple of 8 below 248: each test
    // process gets 1024 addresses that other running tests are unlikely to share.
    const auto pid = static_cast<std::uint32_t>(getpid());
    const std::uint32_t second = 16 + pid % 200;
    const std::uint32_t third = (pid / 200) % 31 * 8;
    return (127u << 24) | (second << 16) | (third << 8) | 1u;
}

std::vector<std::string> ConvsimProcess::Arguments() const
{
    std::vector<std::string> argv{BuiltProgram("convsim"),
                                  "--count",
                                  std::to_string(m_count),
                                  "--port",
                                  std::to_string(m_port),
                                  "--first-ip",
                                  netaddr::FormatIpv4(m_firstIp),
                                  "--local-port",
                                  "0",
                                  "--reset-ms",
                                  "300"};
    argv.insert(argv.end(), m_extraArgs.begin(), m_extraArgs.end());
    return argv;
}

bool ConvsimProcess::Start(int count, const std::vector<std::string>& extraArgs)
{
    m_count = count;
    m_extraArgs = extraArgs;
    m_firstIp = TestAddressBase();
    return Restart();
}

bool ConvsimProcess::Restart()
{
    m_port = 0;
    if (!m_process.Start(Arguments())) {
        return false;
    }
    m_port = WaitUntilReady(m_process, 30000);
    if (m_port == 0) {
        return false;
    }
    setenv("PELRIN_DEVICE_PORT", std::to_string(m_port).c_str(), 1);
    return true;
}

int ConvsimProcess::Stop(int signal)
{
    return m_process.Stop(signal);
}

std::string ConvsimProcess::IpText(int index) const
{
    return netaddr::FormatIpv4(m_firstIp + static_cast<std::uint32_t>(index));
}

std::string ConvsimProcess::MacText(int index)
{
    return convsim::Emulator::MacTextOf(index);
}

DeviceEntry ConvsimProcess::Entry(int index) const
{
    return MakeEntry(IpText(index), MacText(index));
}

std::uint16_t WaitUntilReady(ChildProcess& convsim, int timeoutMs)
{
    constexpr std::string_view Named = "protocol port ";
    std::string line;
    if (!convsim.WaitForLine("convsim: ready", timeoutMs, &line)) {
        return 0;
    }
    const auto at = line.rfind(Named);
    return at == std::string::npos
               ? 0
               : static_cast<std::uint16_t>(std::atoi(line.c_str() + at + Named.size()));
}

DeviceEntry MakeEntry(const std::string& ip, const std::string& mac)
{
    DeviceEntry entry{};
    std::memcpy(entry.ipText, ip.data(), std::min(ip.size(), sizeof entry.ipText));
    std::memcpy(entry.macText, mac.data(), std::min(mac.size(), sizeof entry.macText));
    entry.typeWord = ListedDeviceTypeWord;
    return entry;
}
