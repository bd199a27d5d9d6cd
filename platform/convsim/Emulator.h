#pragma once

#include "core/PollLoop.h"
#include "core/UniqueFd.h"
#include "platform/convsim/ConvsimOptions.h"
#include "platform/convsim/DeviceStateStore.h"
#include "platform/convsim/EmulatedDevice.h"
#include "platform/convsim/PacketLoss.h"
#include "platform/convsim/ProtocolEndpoint.h"
#include "platform/convsim/SerialLine.h"
#include "platform/convsim/StatusPage.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace convsim {

// The whole emulator: the devices, the protocol socket they share, each device's
// working mode and status page, restarts, and the signals that stop it. One thread,
// one event loop.
class Emulator
{
public:
    explicit Emulator(ConvsimOptions options);

    // Loads the devices' state and binds every socket; false with a reason when any of
    // that fails.
    [[nodiscard]] bool Start(std::string* error);

    // The protocol port bound (the one taken, for --port 0).
    [[nodiscard]] std::uint16_t ProtocolPort() const { return m_endpoint.Port(); }

    // Serves until SIGTERM or SIGINT.
    [[nodiscard]] bool Run(std::string* error);

    // The MAC text of device i: a locally administered address, 02-50-4C (for "PL")
    // and the device number.
    [[nodiscard]] static std::string MacTextOf(int index);

private:
    struct Slot
    {
        int index;
        EmulatedDevice device;
        std::unique_ptr<SerialLine> line;
        std::unique_ptr<StatusPage> page;
    };

    [[nodiscard]] bool StartServices(Slot& slot, std::string* error);
    void StopServices(Slot& slot);
    void OnProtocol(short revents);
    void Dispatch(const ProtocolEndpoint::Datagram& datagram);
    void Answer(Slot& slot, const devproto::Message& request,
                const ProtocolEndpoint::Datagram& datagram);
    void FinishRestart(Slot& slot);
    void IndexAddresses();
    [[nodiscard]] std::string RenderPage(const Slot& slot) const;
    [[nodiscard]] EmulatedDevice::Persist PersistFor(int index) const;
    [[nodiscard]] bool WatchSignals(std::string* error);

    ConvsimOptions m_options;
    DeviceStateStore m_store;
    PacketLoss m_loss;
    PollLoop m_loop;
    ProtocolEndpoint m_endpoint;
    UniqueFd m_signals;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unordered_multimap<std::uint32_t, Slot*> m_byAddress;
};

} // namespace convsim
