#include "platform/vspd/daemon/BusDaemon.h"

#include "platform/vspd/common/PortName.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/vspdctl.h"
#include "protocols/pair/ControlProtocol.h"
#include "protocols/pair/HoldProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vspd {
namespace {

// Each pair holds four descriptors; make room for a full bus.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

BusDaemon::BusDaemon(BusPaths paths)
    : m_paths(paths), m_bus(paths), m_holds(m_loop, m_bus),
      m_server(
          m_loop,
          [this](const std::vector<std::string_view>& words, ControlServer::Answer answer) {
              Serve(words, std::move(answer));
          },
          [this](const std::vector<std::string_view>& words, UniqueFd& connection) {
              return TakeOver(words, connection);
          })
{}

BusDaemon::~BusDaemon()
{
    Shutdown();
}

BusDaemon::StartResult BusDaemon::Start(std::string* error)
{
    if (!EnsureOwnDirectory(m_paths.vcomDir, error) ||
        !EnsurePrivateDirectory(m_paths.controlDir, error) ||
        !EnsurePrivateDirectory(m_paths.ptyFolder, error) ||
        !EnsureOwnDirectory(m_paths.stateDir, error)) {
        return StartResult::Failed;
    }
    switch (m_pidFile.Acquire(m_paths.pidPath, error)) {
    case PidFile::Result::Acquired:
        break;
    case PidFile::Result::HeldByOther:
        return StartResult::AlreadyRunning;
    case PidFile::Result::Failed:
        return StartResult::Failed;
    }
    RaiseDescriptorLimit();
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    m_signalFd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_signalFd < 0) {
        if (error) {
            *error = std::string("signalfd: ") + std::strerror(errno);
        }
        return StartResult::Failed;
    }
    // The relay threads start with the signals blocked, so they reach the signalfd only.
    if (!m_bus.StartRelays(error)) {
        return StartResult::Failed;
    }
    std::unique_ptr<DescriptorStore> store = OpenDescriptorStore(m_paths);
    DescriptorStore* const kept = store.get(); // the bus owns it from here
    m_bus.Restore(std::move(store));
    m_bus.WatchStore(m_loop);
    if (!m_server.Listen(m_paths.socketPath, error)) {
        return StartResult::Failed;
    }
    if (kept) {
        kept->Ready();
        m_bus.KeeperChanged();
    }
    LogLine("serving " + m_paths.vcomDir + " (state in " + m_paths.stateDir + ")");
    return StartResult::Ready;
}

int BusDaemon::Run()
{
    m_loop.Watch(m_signalFd, POLLIN, [this](short) {
        signalfd_siginfo info{};
        if (read(m_signalFd, &info, sizeof info) == sizeof info) {
            LogLine(std::string("stopping on ") + strsignal(static_cast<int>(info.ssi_signo)));
            m_loop.Stop();
        }
    });
    std::string error;
    const bool served = m_loop.Run(&error);
    if (!served) {
        LogLine(error);
    }
    m_loop.Unwatch(m_signalFd);
    Shutdown();
    return served ? 0 : 1;
}

void BusDaemon::Serve(const std::vector<std::string_view>& words, ControlServer::Answer answer)
{
    if (IsRequest(CreateRequest, words) && IsValidPortName(words[1])) {
        std::string message;
        const std::uint32_t code =
            m_bus.Create(std::string(words[1]), std::string(words[2]), &message);
        if (code != VSPD_OK) {
            answer(ErrorReply(code, message));
            return;
        }
        // Every create read in this round is recorded by one save after it.
        m_created.push_back(std::move(answer));
        if (m_saveTimer == 0) {
            m_saveTimer = m_loop.After(0, [this] { AnswerCreates(); });
        }
        return;
    }
    if (!words.empty() && (words[0] == DeleteRequest.verb || words[0] == QuitRequest.verb)) {
        AnswerCreates(); // each acts on a recorded bus
    }
    answer(Handle(words));
}

void BusDaemon::AnswerCreates()
{
    m_loop.Cancel(m_saveTimer);
    m_saveTimer = 0;
    std::string message;
    const std::string reply =
        m_bus.SaveCreated(&message) ? OkReply() : ErrorReply(VSPD_E_FAILED, message);
    std::vector<ControlServer::Answer> waiting;
    waiting.swap(m_created);
    for (const auto& answer : waiting) {
        answer(reply);
    }
}

std::string BusDaemon::Handle(const std::vector<std::string_view>& words)
{
    const auto arg = [&](std::size_t i) { return std::string(words[i]); };
    std::string message;
    if (IsRequest(PingRequest, words)) {
        return OkReply({std::to_string(getpid())});
    }
    if (IsRequest(ListRequest, words)) {
        return OkReply(m_bus.Names());
    }
    if (words.size() >= 2 && !IsValidPortName(words[1])) {
        return ErrorReply(VSPD_E_INVALID, "port names are 3 to 9 letters and digits");
    }
    if (IsRequest(ExistsRequest, words)) {
        return m_bus.Exists(arg(1)) ? OkReply() : ErrorReply(VSPD_E_NOT_FOUND, "no port " + arg(1));
    }
    if (IsRequest(DeleteRequest, words)) {
        const std::string peer = m_bus.PeerOf(arg(1));
        const std::uint32_t code = m_bus.Delete(arg(1), &message);
        if (code != VSPD_OK) {
            return ErrorReply(code, message);
        }
        m_holds.End(peer);
        return OkReply();
    }
    if (IsRequest(QuitRequest, words)) {
        LogLine("stopping on request");
        m_loop.Stop();
        return OkReply();
    }
    return ErrorReply(VSPD_E_INVALID, "unknown request");
}

bool BusDaemon::TakeOver(const std::vector<std::string_view>& words, UniqueFd& connection)
{
    std::string_view peerEnd;
    if (!ParseTake(words, peerEnd) || !IsValidPortName(peerEnd)) {
        return false; // answered by Handle, an invalid name included
    }
    m_holds.Take(std::move(connection), std::string(peerEnd));
    return true;
}

void BusDaemon::Shutdown()
{
    m_server.Close();
    m_holds.Close();
    m_bus.CloseAll();
    if (m_signalFd >= 0) {
        close(m_signalFd);
        m_signalFd = -1;
    }
    m_pidFile.Release();
}

} // namespace vspd
