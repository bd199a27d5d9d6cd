// The exported functions of libpelrin-vspdctl.so. Each validates its arguments, sends one
// request to vspbusd (starting it when nobody answers) and keeps the outcome in the
// calling thread's last error.
#include "platform/vspd/vspdctl.h"

#include "core/ProgramLocator.h"
#include "platform/vspd/common/BusPaths.h"
#include "platform/vspd/common/BusRecords.h"
#include "platform/vspd/common/ControlClient.h"
#include "platform/vspd/common/DaemonLauncher.h"
#include "platform/vspd/common/PortName.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

// A daemon answers each request in milliseconds, one after another; a caller queued
// behind a crowd (a pair creation takes some 10 ms, 256 of them at once take seconds
// under load) waits its turn rather than fail while the daemon lives.
constexpr int RequestTimeoutMs = 15000;
constexpr int StartTimeoutMs = 5000;

// Trivially destructible, so the library can still be unloaded after a thread used it.
thread_local std::uint32_t t_lastError = VSPD_OK;
// Holds 511 characters and the closing zero; snprintf in Fail cuts a longer message to fit.
thread_local char t_lastMessage[512] = "";

bool Debugging()
{
    // Read anew at each call, so tracing can be switched while the program runs. Unset, empty and
    // "0" mean off, anything else on.
    const char* value = std::getenv("VSPDCTL_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0;
}

void Trace(const std::string& text)
{
    if (Debugging()) {
        std::fprintf(stderr, "vspdctl: %s\n", text.c_str());
    }
}

// Clears what an earlier failure left in this thread and gives the 1 that the exported functions
// return for success.
int Succeed()
{
    t_lastError = VSPD_OK;
    t_lastMessage[0] = '\0';
    return 1;
}

// Returns 0 so that a caller can fail in one statement: it is the exported functions' failure
// value and turns into false in the helpers that return bool.
int Fail(std::uint32_t code, const std::string& message)
{
    t_lastError = code;
    std::snprintf(t_lastMessage, sizeof t_lastMessage, "%s", message.c_str());
    Trace("error " + std::to_string(code) + ": " + message);
    return 0;
}

// The directory this library was loaded from, where vspbusd is looked for first.
std::string LibraryDirectory()
{
    Dl_info info{};
    // Looks up which loaded object contains CreatePair, a function of this library, and so finds
    // the library's own file rather than the program's.
    if (dladdr(reinterpret_cast<void*>(&CreatePair), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::string path(info.dli_fname);
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// One request with its reply; starts the daemon once when none is running.
bool Call(const std::string& request, vspd::ControlReply& reply)
{
    vspd::BusPaths paths;
    std::string error;
    if (!vspd::ResolveBusPaths(paths, &error)) {
        return Fail(VSPD_E_INVALID, error);
    }
    // Leaves out the newline that ends a request, as Trace adds its own.
    Trace("-> " + request.substr(0, request.size() - 1));
    vspd::CallFailure failure;
    bool answered = vspd::SendRequest(paths, request, reply, failure, RequestTimeoutMs);
    // Only the lack of a daemon leads to a start and a second try. After any other failure, such
    // as a timeout, a daemon may already have acted on the request, so it is not repeated.
    if (!answered && failure.code == VSPD_E_NO_DAEMON) {
        const std::string program = locate::ProgramForLibrary(LibraryDirectory(), "vspbusd");
        if (program.empty()) {
            return Fail(VSPD_E_NO_DAEMON, "vspbusd not found beside libvspdctl or on PATH");
        }
        Trace("starting " + program);
        // A failed start is not final: another process may have started the daemon at the same
        // moment, so the request is sent again either way and its outcome decides.
        if (!vspd::StartDaemon(program, paths, StartTimeoutMs, &error)) {
            Trace(error);
        }
        answered = vspd::SendRequest(paths, request, reply, failure, RequestTimeoutMs);
        // The reason the start failed says more than the bare finding that nobody answers, so it
        // replaces that message.
        if (!answered && failure.code == VSPD_E_NO_DAEMON && !error.empty()) {
            failure.message = error + " (log: " + paths.logPath + ")";
        }
    }
    if (!answered) {
        return Fail(failure.code, failure.message);
    }
    Trace("<- " + (reply.code == 0 ? std::string("ok") : "err " + std::to_string(reply.code)));
    // The daemon answered but refused; its code and message become this thread's last error
    // unchanged.
    if (reply.code != 0) {
        return Fail(reply.code, reply.message);
    }
    // The last error is not touched here: the caller may still find fault with the reply, and
    // calls Succeed when it is done.
    return true;
}

bool CheckName(const char* name, const char* role)
{
    if (!name) {
        return Fail(VSPD_E_INVALID, std::string(role) + " is missing");
    }
    // strnlen looks at one character more than the longest name and no further, so an overlong or
    // unterminated string is not read to its end. With a limit of 9 it yields a view of 10
    // characters, which is refused.
    if (!vspd::IsValidPortName(std::string_view(name, strnlen(name, vspd::MaxPortName + 1)))) {
        return Fail(VSPD_E_INVALID, std::string(role) + " must be 3 to 9 letters and digits");
    }
    return true;
}

} // namespace

extern "C" {

int CreatePair(const char* portName, const char* peerName)
{
    // The first name that fails ends the check, so the last error is about that one.
    if (!CheckName(portName, "the port name") || !CheckName(peerName, "the peer name")) {
        return 0;
    }
    vspd::ControlReply reply;
    if (!Call(vspd::FormatRequest(vspd::CreateRequest, {portName, peerName}), reply)) {
        return 0;
    }
    return Succeed();
}

int DeletePair(const char* portName)
{
    if (!CheckName(portName, "the port name")) {
        return 0;
    }
    vspd::ControlReply reply;
    if (!Call(vspd::FormatRequest(vspd::DeleteRequest, {portName}), reply)) {
        return 0;
    }
    return Succeed();
}

// Both kinds of query end in a list of names in answer.words, which is checked, measured and then
// written. Nothing is written to reply unless all checks pass.
int QueryBus(const void* request, uint32_t requestSize, void* reply, uint32_t replySize)
{
    vspd::BusRequest parsed;
    std::string error;
    if (!vspd::ParseBusRequest(request, requestSize, parsed, &error)) {
        return Fail(VSPD_E_INVALID, error);
    }
    vspd::ControlReply answer;
    if (parsed.code == VSPD_QUERY_LIST) {
        if (!Call(vspd::FormatRequest(vspd::ListRequest), answer)) {
            return 0;
        }
    } else {
        if (!vspd::IsValidPortName(parsed.name)) {
            return Fail(VSPD_E_INVALID, "the port name must be 3 to 9 letters and digits");
        }
        if (!Call(vspd::FormatRequest(vspd::ExistsRequest, {parsed.name}), answer)) {
            return 0;
        }
        // A successful answer becomes a list of one name, so the code below serves both queries.
        answer.words = {parsed.name};
    }
    for (const auto& name : answer.words) {
        if (!vspd::IsValidPortName(name)) {
            return Fail(VSPD_E_PROTOCOL, "vspbusd listed an invalid name");
        }
    }
    // Measured before reply is tested for null, so a call with too small a size learns the needed
    // size from the message even without a buffer.
    const std::size_t needed = vspd::BusReplySize(answer.words);
    if (replySize < needed) {
        return Fail(VSPD_E_BUFFER, "the reply needs " + std::to_string(needed) + " bytes");
    }
    if (!reply) {
        return Fail(VSPD_E_INVALID, "no reply buffer");
    }
    vspd::WriteBusReply(answer.words, static_cast<unsigned char*>(reply));
    return Succeed();
}

// Goes through Call like the other requests, so asking for the pid starts a daemon when none is
// running.
int VspdDaemonProcess(int32_t* pid)
{
    if (!pid) {
        return Fail(VSPD_E_INVALID, "no place for the pid");
    }
    vspd::ControlReply reply;
    if (!Call(vspd::FormatRequest(vspd::PingRequest), reply)) {
        return 0;
    }
    // Anything but exactly one word counts as 0, and so does a word that is no number; both are
    // then refused. "4711" gives 4711.
    const long number = reply.words.size() == 1 ? std::atol(reply.words[0].c_str()) : 0;
    if (number <= 0 || number > INT32_MAX) {
        return Fail(VSPD_E_PROTOCOL, "vspbusd did not give its pid");
    }
    *pid = static_cast<int32_t>(number);
    return Succeed();
}

// Concerns the calling thread's latest call only; reading it does not reset it.
uint32_t VspdLastError(void)
{
    return t_lastError;
}

// Points into the thread's own buffer: the next call on this thread overwrites the text, and it is
// gone when the thread ends. Empty after a success.
const char* VspdLastErrorMessage(void)
{
    return t_lastMessage;
}

} // extern "C"
