/*
 * Borrows the application's pty master from the pair daemon over a Unix socket and returns it at
 * the end. Take calls Ask, which sends one request and reads back an answer line, the descriptor
 * and the bytes that were in transit; Take then adds what the device still held and makes both
 * descriptors non-blocking. The socket stays open as m_hold for as long as the master is in use.
 * GiveBack sends the unfinished bytes over it before Drop closes both.
 */
#include "platform/com2tcp/DirectPath.h"

#include "core/FdPassing.h"
#include "protocols/pair/HoldProtocol.h"
#include "protocols/pair/LineNotice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A request takes the daemon milliseconds; a stuck daemon must not keep the bridge from
// starting on the relayed path.
constexpr timeval AnswerLimit{5, 0};

// Appends what a non-blocking descriptor holds now.
void ReadWaiting(int fd, std::string& into)
{
    char buffer[16384];
    // Ends at end of file or at any error but EINTR; with nothing left, that is EAGAIN. On a
    // blocking descriptor the last read would wait, so the device has to be non-blocking already.
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

} // namespace

bool DirectPath::Take(const std::string& devicePath, int device, std::string* why)
{
    // Ask gives no reason when there is no daemon to reach, so an empty text after false marks
    // that case.
    why->clear();
    if (!Ask(devicePath, why)) {
        // Ask can fail with the socket open and even with the master received, so everything is
        // let go, whichever step failed.
        m_hold.Reset();
        m_master.Reset();
        m_towardBridge.clear();
        m_towardApplication.clear();
        return false;
    }
    // The daemon stopped writing to the peer end before it answered: what that pty
    // still holds came before the daemon's buffer.
    std::string queued;
    // Has to come after Ask, since before the answer the daemon could still add to the pty. With
    // "AB" in the pty and "CD" from the daemon, the bridge gets "ABCD".
    ReadWaiting(device, queued);
    m_towardBridge.insert(0, queued);
    // Set only now because Ask counts on blocking calls with a time limit. A passed descriptor
    // shares its status flags with the sender's copy, so this also holds for any copy of the
    // master the daemon keeps.
    fcntl(m_master.Get(), F_SETFL, fcntl(m_master.Get(), F_GETFL) | O_NONBLOCK);
    fcntl(m_hold.Get(), F_SETFL, fcntl(m_hold.Get(), F_GETFL) | O_NONBLOCK);
    return true;
}

bool DirectPath::Ask(const std::string& devicePath, std::string* why)
{
    const std::string socketPath = PairControlSocket(devicePath);
    struct stat st
    {
    };
    sockaddr_un address{};
    // The path must leave room for its terminating zero, which the memcpy below copies along: with
    // the 108 bytes of sun_path on Linux, 107 characters are the most.
    if (stat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
        socketPath.size() >= sizeof address.sun_path) {
        return false; // no pair end: a real serial port, say
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    m_hold.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_hold.Valid()) {
        return false;
    }
    // The limits apply to each call, not to the whole exchange. They are set before connect
    // because the send limit bounds that as well.
    setsockopt(m_hold.Get(), SOL_SOCKET, SO_RCVTIMEO, &AnswerLimit, sizeof AnswerLimit);
    setsockopt(m_hold.Get(), SOL_SOCKET, SO_SNDTIMEO, &AnswerLimit, sizeof AnswerLimit);
    if (connect(m_hold.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false; // no daemon: the device reads EOF soon enough
    }
    // The kernel supplies the identity of the other end, and it is checked before the request goes
    // out, so a daemon of another user is not even asked.
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(m_hold.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
        cred.uid != geteuid()) {
        *why = "the pair daemon runs as another user";
        return false;
    }
    const std::string request = vspd::TakeRequest(PairEndName(devicePath));
    if (send(m_hold.Get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        *why = std::string("cannot ask the pair daemon: ") + std::strerror(errno);
        return false;
    }
    // The answer line carries the master; the bytes that were on their way follow it.
    std::string received;
    // The size bound ends the loop for a peer that sends no newline; the check for npos below then
    // refuses the text.
    while (received.find('\n') == std::string::npos && received.size() < 1024) {
        std::string piece;
        UniqueFd passed;
        const ssize_t n = ReceiveWithDescriptor(m_hold.Get(), piece, passed);
        if (n <= 0) {
            *why = n == 0 ? "the pair daemon hung up"
                          : std::string("no answer from the pair daemon: ") + std::strerror(errno);
            return false;
        }
        // The line may arrive in several pieces, so the descriptor is kept from whichever piece
        // brings it.
        if (passed.Valid()) {
            m_master = std::move(passed);
        }
        received += piece;
    }
    const auto newline = received.find('\n');
    const std::string_view line = std::string_view(received).substr(0, newline);
    vspd::HandOverAnswer answer;
    // The test for npos comes first because newline + 1 would wrap to 0. A success code without a
    // descriptor is refused too, as there would be nothing to relay.
    if (newline == std::string::npos ||
        !vspd::ParseHandOver(std::string_view(received).substr(0, newline + 1), answer) ||
        (answer.code == 0 && !m_master.Valid())) {
        *why = "the pair daemon's answer is not one: " + std::string(line);
        return false;
    }
    if (answer.code != 0) {
        *why = answer.message.empty() ? "the pair daemon refused" : answer.message;
        return false;
    }
    // The reads above may have gone past the newline. If 10 of 30 announced bytes came along with
    // the line, the loop fetches the other 20. It never asks for more than is missing, so a
    // surplus can only come from those first reads.
    std::string bytes = received.substr(newline + 1);
    const std::size_t total = answer.towardBridge + answer.towardApplication;
    while (bytes.size() < total) {
        char buffer[16384];
        const ssize_t n =
            recv(m_hold.Get(), buffer, std::min(sizeof buffer, total - bytes.size()), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *why = "the pair daemon hung up while handing over";
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.size() != total) {
        *why = "the pair daemon handed over more than it said";
        return false;
    }
    // The bytes toward the bridge come first: with counts 3 and 2, "abcde" splits into "abc" and
    // "de".
    m_towardBridge = bytes.substr(0, answer.towardBridge);
    m_towardApplication = bytes.substr(answer.towardBridge);
    return true;
}

void DirectPath::GiveBack(std::string_view towardApplication, std::string_view towardBridge)
{
    if (!Held()) {
        return;
    }
    // Blocking within the answer limit: the daemon reads its holds at every round.
    fcntl(m_hold.Get(), F_SETFL, fcntl(m_hold.Get(), F_GETFL) & ~O_NONBLOCK);
    const std::string message = vspd::BackMessage(towardApplication, towardBridge);
    // send may take only part of the message, so it goes on from where the last call stopped.
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t n =
            send(m_hold.Get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // the daemon has gone: so has the pair's relay
        }
        sent += static_cast<std::size_t>(n);
    }
    // Reached after a failed send as well, so Held() is false afterwards either way and a second
    // GiveBack does nothing.
    Drop();
}

void DirectPath::Drop()
{
    // The master goes first: once the daemon sees the hold end and reads the pty again, this
    // process no longer has it open.
    m_master.Reset();
    m_hold.Reset();
}
