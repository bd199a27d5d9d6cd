/*
 * Holds the state of one device and answers protocol requests from it, without sockets or timers.
 * Handle filters out replies, requests during a restart and repeats, and passes the rest to Apply,
 * which reads or changes the stored state. Stored settings and running configuration are kept
 * apart: new settings go to m_stored at once but reach m_running only in FinishRestart. The caller
 * has to call that after an outcome with restartBegun, or the device stays silent.
 */
#include "platform/convsim/EmulatedDevice.h"

#include "core/GbkText.h"
#include "protocols/device/Ipv4Text.h"

#include <cstring>

namespace convsim {

namespace {

constexpr std::size_t RecentAnswers = 16;
constexpr std::uint32_t LoopbackBroadcast = 0x7FFFFFFF;

// These requests must not run twice when a client repeats them after a lost answer. The others
// only read, so a repeat is simply computed again.
bool ChangesState(devproto::Opcode opcode)
{
    return opcode == devproto::Opcode::SetSettings || opcode == devproto::Opcode::SetPassword ||
           opcode == devproto::Opcode::Reset;
}

// *address may be written even when the result is false, so callers must not use it then.
bool LoopbackField(const char* field, std::size_t width, std::uint32_t* address)
{
    return netaddr::ParseIpv4(gbk::FieldText(field, width), address) &&
           netaddr::IsLoopback(*address) && *address != LoopbackBroadcast;
}

} // namespace

// The stored settings are not checked with Unacceptable here; ConfigFrom copes with a bad address
// by falling back to the factory one.
EmulatedDevice::EmulatedDevice(std::string macText, std::uint32_t factoryIp,
                               const ConverterSettings& stored, std::string password)
    : m_macText(std::move(macText)), m_factoryIp(factoryIp), m_stored(stored),
      m_password(std::move(password)), m_running(ConfigFrom(stored, factoryIp))
{}

std::string EmulatedDevice::Unacceptable(const ConverterSettings& settings)
{
    std::uint32_t address = 0;
    // With DHCP on the address text is not used, so it may hold anything.
    if (settings.dhcpOff != 0 &&
        !LoopbackField(settings.ipText, sizeof settings.ipText, &address)) {
        return "the device address is not an IPv4 address in 127.0.0.0/8";
    }
    // A TCP server has no configured peer, so its remote address is not checked.
    const bool usesRemote =
        settings.workMode == WorkModeTcpClient || settings.workMode == WorkModeUdp;
    if (usesRemote &&
        !LoopbackField(settings.remoteIpText, sizeof settings.remoteIpText, &address)) {
        return "the remote address is not an IPv4 address in 127.0.0.0/8";
    }
    return {};
}

RunningConfig EmulatedDevice::ConfigFrom(const ConverterSettings& settings, std::uint32_t factoryIp)
{
    RunningConfig config;
    // With DHCP on, the emulated network's DHCP server hands out the factory address.
    if (settings.dhcpOff == 0 ||
        !LoopbackField(settings.ipText, sizeof settings.ipText, &config.ip)) {
        config.ip = factoryIp;
    }
    config.workMode = settings.workMode;
    config.localPort = settings.localPort;
    // remoteIp means something only while remoteValid is true.
    config.remoteValid =
        LoopbackField(settings.remoteIpText, sizeof settings.remoteIpText, &config.remoteIp);
    config.remotePort = settings.remotePort;
    config.baudRate = settings.baudRate;
    return config;
}

// The match is on opcode and transaction id alone, not on sender or payload. A client that reuses
// an id for a different change of the same kind gets the old answer, and nothing changes.
const devproto::Message* EmulatedDevice::Repeated(const devproto::Message& request) const
{
    for (const devproto::Message& answer : m_recent) {
        if (answer.opcode == request.opcode && answer.transactionId == request.transactionId) {
            return &answer;
        }
    }
    return nullptr;
}

EmulatedDevice::Outcome EmulatedDevice::Handle(const devproto::Message& request,
                                               const Persist& persist)
{
    Outcome outcome;
    if (request.reply) {
        return outcome;
    }
    // This comes before the search for repeats, so a restarting device is silent even to a
    // repeated SetSettings. The repeated reset leaves restartBegun false, so no second restart is
    // started.
    if (m_restarting) {
        if (request.opcode == devproto::Opcode::Reset &&
            request.transactionId == m_restartTransaction) {
            outcome.reply = devproto::MakeReply(request, devproto::Status::Ok, m_macText);
        }
        return outcome;
    }
    if (ChangesState(request.opcode)) {
        if (const devproto::Message* answer = Repeated(request)) {
            outcome.reply = *answer;
            return outcome;
        }
    }
    outcome.reply = Apply(request, persist, &outcome.restartBegun);
    // Refusals are remembered too, so a repeat of a refused change is not tried again. The list
    // outlives a restart: a late repeat of the reset gets its answer without restarting the device
    // once more.
    if (ChangesState(request.opcode)) {
        m_recent.push_back(*outcome.reply);
        if (m_recent.size() > RecentAnswers) {
            m_recent.pop_front();
        }
    }
    return outcome;
}

devproto::Message EmulatedDevice::Apply(const devproto::Message& request, const Persist& persist,
                                        bool* restart)
{
    using devproto::Opcode;
    using devproto::Status;
    switch (request.opcode) {
    case Opcode::Discover:
        return devproto::MakeReply(request, Status::Ok, m_macText,
                                   devproto::MakeDiscoveryPayload(ConverterTypeRqn2000));
    // Returns the stored settings, which may be newer than those the device is running.
    case Opcode::GetSettings:
        return devproto::MakeReply(
            request, Status::Ok, m_macText,
            std::string(reinterpret_cast<const char*>(&m_stored), sizeof m_stored));
    case Opcode::SetSettings: {
        ConverterSettings incoming;
        // Reads a full settings block, so the payload must be at least that long by the time it
        // gets here.
        std::memcpy(&incoming, request.payload.data(), sizeof incoming);
        // Saved first, adopted second: when persist fails, memory still agrees with what was last
        // stored. SetPassword keeps the same order.
        if (!Unacceptable(incoming).empty() || !persist(incoming, m_password)) {
            return devproto::MakeReply(request, Status::Refused, m_macText);
        }
        m_stored = incoming;
        return devproto::MakeReply(request, Status::Ok, m_macText);
    }
    case Opcode::GetPassword:
        return devproto::MakeReply(request, Status::Ok, m_macText,
                                   devproto::MakePasswordField(m_password));
    case Opcode::SetPassword: {
        std::string password;
        if (!devproto::ReadPasswordField(request.payload, &password)) {
            return devproto::MakeReply(request, Status::Malformed, m_macText);
        }
        if (!persist(m_stored, password)) {
            return devproto::MakeReply(request, Status::Refused, m_macText);
        }
        // Unlike settings, a new password needs no restart; the next GetPassword returns it.
        m_password = std::move(password);
        return devproto::MakeReply(request, Status::Ok, m_macText);
    }
    case Opcode::Reset:
        m_restarting = true;
        m_restartTransaction = request.transactionId;
        *restart = true;
        return devproto::MakeReply(request, Status::Ok, m_macText);
    }
    // Reached for an opcode that has no case above.
    return devproto::MakeReply(request, Status::Malformed, m_macText);
}

void EmulatedDevice::FinishRestart()
{
    m_restarting = false;
    m_running = ConfigFrom(m_stored, m_factoryIp);
}

// Updates the running configuration as well, since it was derived while the port was still 0. The
// stored port is no longer 0, so the next start asks for this same port.
bool EmulatedDevice::RecordLocalPort(std::int32_t port, const Persist& persist)
{
    ConverterSettings updated = m_stored;
    updated.localPort = port;
    if (!persist(updated, m_password)) {
        return false;
    }
    m_stored = updated;
    m_running.localPort = port;
    return true;
}

} // namespace convsim
