#pragma once

#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace convsim {

// What a device runs: derived from its stored settings when it starts.
struct RunningConfig
{
    std::uint32_t ip = 0;
    std::int32_t workMode = WorkModeTcpServer;
    std::int32_t localPort = 0;
    std::uint32_t remoteIp = 0;
    bool remoteValid = false;
    std::int32_t remotePort = 0;
    std::int32_t baudRate = 115200; // the serial line's speed until a client sets another
};

// One emulated device server: its identity, stored settings and password, and its
// answers to the device protocol. No sockets here; the emulator moves the datagrams.
class EmulatedDevice
{
public:
    // Stores a changed state for good (settings, password); false when that failed,
    // and the change is then refused.
    using Persist = std::function<bool(const ConverterSettings&, const std::string& password)>;

    EmulatedDevice(std::string macText, std::uint32_t factoryIp, const ConverterSettings& stored,
                   std::string password);

    struct Outcome
    {
        std::optional<devproto::Message> reply;
        bool restartBegun = false;
    };

    // The device's answer to a request addressed to it. A repeated request (same kind,
    // same transaction id) that changed something gets the first answer again and
    // changes nothing. While restarting, only a repeat of the reset is answered.
    [[nodiscard]] Outcome Handle(const devproto::Message& request, const Persist& persist);

    // Ends a restart: the stored settings take effect.
    void FinishRestart();

    // The port actually bound when the settings asked for any free one (0): recorded
    // in the stored settings.
    [[nodiscard]] bool RecordLocalPort(std::int32_t port, const Persist& persist);

    [[nodiscard]] bool Restarting() const { return m_restarting; }
    [[nodiscard]] const std::string& MacText() const { return m_macText; }
    [[nodiscard]] const RunningConfig& Running() const { return m_running; }
    [[nodiscard]] const ConverterSettings& Stored() const { return m_stored; }

    // Why settings are refused, or empty when the device takes them: the device lives
    // on loopback, so with DHCP off its address must lie in 127.0.0.0/8 (and not be the
    // network's broadcast address), and so must the remote peer of TCP Client and UDP.
    [[nodiscard]] static std::string Unacceptable(const ConverterSettings& settings);

    [[nodiscard]] static RunningConfig ConfigFrom(const ConverterSettings& settings,
                                                  std::uint32_t factoryIp);

private:
    [[nodiscard]] devproto::Message Apply(const devproto::Message& request, const Persist& persist,
                                          bool* restart);
    [[nodiscard]] const devproto::Message* Repeated(const devproto::Message& request) const;

    std::string m_macText;
    std::uint32_t m_factoryIp;
    ConverterSettings m_stored;
    std::string m_password;
    RunningConfig m_running;
    bool m_restarting = false;
    std::uint32_t m_restartTransaction = 0;
    // The answers to the last changing requests, to answer their repeats.
    std::deque<devproto::Message> m_recent;
};

} // namespace convsim
