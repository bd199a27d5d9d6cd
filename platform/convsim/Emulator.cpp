/*
 * Runs all devices of one process on a single event loop. Start loads or makes the state of each
 * device, opens the shared protocol socket, starts the serial line and status page of each, and
 * last watches for stop signals; Run then serves until one arrives. A datagram goes from
 * OnProtocol through Dispatch, which picks the devices by address and MAC, to Answer, which
 * applies loss and sends the reply. A reset stops the device's services in Answer, and a timer
 * brings them back through FinishRestart. The address index must be rebuilt whenever a running
 * address changes.
 */
#include "platform/convsim/Emulator.h"

#include "core/ErrorText.h"
#include "core/GbkText.h"
#include "platform/convsim/FactorySettings.h"
#include "protocols/device/Ipv4Text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>

namespace convsim {

namespace {

constexpr std::uint32_t LoopbackBroadcast = 0x7FFFFFFF;
constexpr std::uint32_t LimitedBroadcast = 0xFFFFFFFF;
// Datagrams taken per wake-up, so a flood of requests cannot starve the other sockets.
constexpr int DatagramsPerWakeUp = 256;

// Every device may hold a listener, peers and a status page: lift the descriptor limit
// to what the system allows this process.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    // Raising the soft limit up to the hard one needs no privilege. A failure is ignored; it would
    // show later, when a socket cannot be opened.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

const char* WorkModeName(std::int32_t mode)
{
    switch (mode) {
    case WorkModeTcpClient:
        return "TCP Client";
    case WorkModeTcpServer:
        return "TCP Server";
    case WorkModeUdp:
        return "UDP";
    // The mode is copied from the settings without a check, so other values can get here.
    default:
        return "none";
    }
}

} // namespace

// The store and the loss are built from m_options, not from the moved-from parameter, so m_options
// has to be declared before them.
Emulator::Emulator(ConvsimOptions options)
    : m_options(std::move(options)), m_store(m_options.stateDir), m_loss(m_options.loss)
{}

// The address depends on the index alone, so a device keeps its identity from run to run and
// matches its state file number. Index 0 ends in 00-00-01, and index 9999 in 00-27-10, since 10000
// is 0x2710. The leading 02 marks a locally administered address.
std::string Emulator::MacTextOf(int index)
{
    const unsigned number = static_cast<unsigned>(index) + 1;
    char text[20];
    std::snprintf(text, sizeof text, "02-50-4C-%02X-%02X-%02X", (number >> 16) & 0xFFu,
                  (number >> 8) & 0xFFu, number & 0xFFu);
    return text;
}

// The reply to the client carries only a status, so the reason for a failed save goes to standard
// error. The function captures this and must not outlive the emulator.
EmulatedDevice::Persist Emulator::PersistFor(int index) const
{
    return [this, index](const ConverterSettings& settings, const std::string& password) {
        std::string error;
        if (!m_store.Save(index, settings, password, &error)) {
            std::fprintf(stderr, "convsim: %s\n", error.c_str());
            return false;
        }
        return true;
    };
}

bool Emulator::Start(std::string* error)
{
    RaiseDescriptorLimit();
    // A write to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_store.Prepare(error)) {
        return false;
    }
    for (int i = 0; i < m_options.count; ++i) {
        const std::uint32_t factoryIp = m_options.firstIp + static_cast<std::uint32_t>(i);
        // Factory values go in first and Load replaces them when a file exists. So --password and
        // --local-port affect only devices without saved state.
        ConverterSettings settings = FactorySettings(factoryIp, m_options.localPort);
        std::string password = m_options.password;
        bool found = false;
        if (!m_store.Load(i, &settings, &password, &found, error)) {
            return false;
        }
        // Each slot has its own allocation, so its address stays the same while the vector grows.
        // The index, the page callbacks and the restart timers hold raw pointers to it.
        m_slots.push_back(std::make_unique<Slot>(Slot{
            i, EmulatedDevice(MacTextOf(i), factoryIp, settings, password), nullptr, nullptr}));
    }
    if (!m_endpoint.Open(m_options.port, error)) {
        return false;
    }
    m_loop.Watch(m_endpoint.Fd(), POLLIN, [this](short revents) { OnProtocol(revents); });
    for (const auto& slot : m_slots) {
        if (!StartServices(*slot, error)) {
            return false;
        }
    }
    IndexAddresses();
    return WatchSignals(error);
}

bool Emulator::WatchSignals(std::string* error)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The signals must be blocked before they can be read from a descriptor; otherwise their
    // default action would end the process at once.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        return FailErrno(error, "sigprocmask");
    }
    m_signals.Reset(signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!m_signals.Valid()) {
        return FailErrno(error, "signalfd");
    }
    m_loop.Watch(m_signals.Get(), POLLIN, [this](short) { m_loop.Stop(); });
    return true;
}

bool Emulator::Run(std::string* error)
{
    return m_loop.Run(error);
}

bool Emulator::StartServices(Slot& slot, std::string* error)
{
    const RunningConfig& running = slot.device.Running();
    slot.line = std::make_unique<SerialLine>(m_loop, slot.device.MacText());
    std::int32_t boundPort = 0;
    if (!slot.line->Start(running, &boundPort, error)) {
        return false;
    }
    // A TCP client does not listen, so it has no port to record. For the other modes a bound port
    // that cannot be saved counts as a failed start.
    const bool listens = running.workMode == WorkModeTcpServer || running.workMode == WorkModeUdp;
    if (listens && running.localPort == 0 &&
        !slot.device.RecordLocalPort(boundPort, PersistFor(slot.index))) {
        *error = slot.device.MacText() + ": could not record its local port";
        return false;
    }
    if (m_options.httpPort != 0) {
        Slot* raw = &slot;
        slot.page = std::make_unique<StatusPage>(m_loop, [this, raw] { return RenderPage(*raw); });
        if (!slot.page->Start(running.ip, m_options.httpPort, error)) {
            return false;
        }
    }
    return true;
}

// Closes what the device has open, so it is gone from the network while it restarts. Both pointers
// are null until StartServices fills them again.
void Emulator::StopServices(Slot& slot)
{
    slot.line.reset();
    slot.page.reset();
}

void Emulator::IndexAddresses()
{
    m_byAddress.clear();
    for (const auto& slot : m_slots) {
        m_byAddress.emplace(slot->device.Running().ip, slot.get());
    }
}

void Emulator::OnProtocol(short revents)
{
    if (revents & POLLOUT) {
        m_endpoint.Flush();
    }
    if (revents & POLLIN) {
        ProtocolEndpoint::Datagram datagram;
        // Requests beyond the limit stay in the socket, and the next poll reports them.
        for (int i = 0; i < DatagramsPerWakeUp && m_endpoint.Receive(&datagram); ++i) {
            Dispatch(datagram);
        }
    }
    // POLLOUT is asked for only while answers wait to be sent. A writable socket would otherwise
    // wake the loop without end.
    m_loop.Change(m_endpoint.Fd(),
                  static_cast<short>(POLLIN | (m_endpoint.Pending() ? POLLOUT : 0)));
}

void Emulator::Dispatch(const ProtocolEndpoint::Datagram& datagram)
{
    // The emulated network is the loopback network; nothing else is answered.
    if (!netaddr::IsLoopback(datagram.from)) {
        return;
    }
    devproto::Message request;
    if (!devproto::Decode(datagram.bytes.data(), datagram.bytes.size(), &request) ||
        request.reply) {
        return;
    }
    // Settings can give two devices the same address, so the whole range is looked at and not just
    // one entry.
    const auto [first, last] = m_byAddress.equal_range(datagram.to);
    // A broadcast is answered for discovery only. Other requests sent to a broadcast address match
    // no device and are dropped.
    if (request.opcode == devproto::Opcode::Discover && first == last &&
        (datagram.to == LoopbackBroadcast || datagram.to == LimitedBroadcast)) {
        for (const auto& slot : m_slots) {
            Answer(*slot, request, datagram);
        }
        return;
    }
    // Copied first: an answer (a restart) may change the index.
    std::vector<Slot*> addressed;
    for (auto it = first; it != last; ++it) {
        // Discovery asks who is there, so it needs no MAC; other requests must name the device
        // they are meant for.
        if (request.opcode == devproto::Opcode::Discover ||
            it->second->device.MacText() == request.macText) {
            addressed.push_back(it->second);
        }
    }
    for (Slot* slot : addressed) {
        Answer(*slot, request, datagram);
    }
}

void Emulator::Answer(Slot& slot, const devproto::Message& request,
                      const ProtocolEndpoint::Datagram& datagram)
{
    // Each device loses requests on its own link: a broadcast that one misses may reach
    // the next.
    if (m_loss.Drop()) {
        return;
    }
    const EmulatedDevice::Outcome outcome = slot.device.Handle(request, PersistFor(slot.index));
    // The second draw stands for the way back. With a loss of 0.1 an exchange succeeds with 0.9 *
    // 0.9 = 0.81. By now the request has taken effect even if the answer is lost, which is why
    // Handle remembers answers for repeats.
    if (outcome.reply && !m_loss.Drop()) {
        m_endpoint.Send(devproto::Encode(*outcome.reply), slot.device.Running().ip, datagram.from,
                        datagram.fromPort);
    }
    // The restart goes ahead even when the answer was dropped. The device keeps its old running
    // address until the timer fires, so a repeated reset still finds it through the index.
    if (outcome.restartBegun) {
        StopServices(slot);
        Slot* raw = &slot;
        m_loop.After(m_options.resetMs, [this, raw] { FinishRestart(*raw); });
    }
}

void Emulator::FinishRestart(Slot& slot)
{
    // The order matters: the new running address must be in place before it is indexed and before
    // the services bind to it.
    slot.device.FinishRestart();
    IndexAddresses();
    std::string error;
    // A failure here, such as a port already taken, does not stop the emulator. The device still
    // answers the protocol, so a client can send other settings and reset it again.
    if (!StartServices(slot, &error)) {
        std::fprintf(stderr, "convsim: %s after restart: %s\n", slot.device.MacText().c_str(),
                     error.c_str());
    }
}

// Shows both sides: address in use, mode and local port come from the running configuration, the
// other settings from the stored ones. The two differ between a settings change and the next
// reset.
std::string Emulator::RenderPage(const Slot& slot) const
{
    const ConverterSettings& s = slot.device.Stored();
    const RunningConfig& running = slot.device.Running();
    const auto text = [](const char* field, std::size_t width) {
        return HtmlEscaped(gbk::FieldText(field, width));
    };
    // The value goes into the page as it is, so text that clients can set must be escaped before
    // it gets here.
    const auto row = [](const char* name, const std::string& value) {
        return std::string("<tr><th>") + name + "</th><td>" + value + "</td></tr>\n";
    };
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<title>RQN-2000 " +
                       HtmlEscaped(slot.device.MacText()) +
                       "</title></head>\n<body><h1>RQN-2000</h1>\n<table>\n";
    page += row("MAC", HtmlEscaped(slot.device.MacText()));
    page += row("Address in use", netaddr::FormatIpv4(running.ip));
    page += row("Working mode", WorkModeName(running.workMode));
    page += row("Local port", std::to_string(running.localPort));
    page += row("DHCP", s.dhcpOff != 0 ? "DISABLE" : "ENABLE");
    page += row("IP address", text(s.ipText, sizeof s.ipText));
    page += row("Subnet mask", text(s.maskText, sizeof s.maskText));
    page += row("Gateway", text(s.gatewayText, GatewayTextBytes));
    page += row("Remote",
                text(s.remoteIpText, sizeof s.remoteIpText) + ":" + std::to_string(s.remotePort));
    page += row("Baud rate", std::to_string(s.baudRate));
    if (slot.line) {
        page += row("Serial line in use", HtmlEscaped(slot.line->Line().Describe()));
    }
    page += row("Byte timeout (ms)", std::to_string(s.byteTimeoutMs));
    page += row("Max packet length", std::to_string(s.maxPacketLength));
    page += "</table>\n</body></html>\n";
    return page;
}

} // namespace convsim
