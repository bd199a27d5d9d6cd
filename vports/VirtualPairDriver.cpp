#include "vports/VirtualPairDriver.h"

#include "core/ByteOrder.h"
#include "core/GbkText.h"
#include "core/ProgramLocator.h"
#include "core/Utf16Text.h"
#include "platform/vspd/vspdctl.h"
#include "vports/BusReplyWalk.h"

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <vector>

std::array<std::string, MaxBusPorts> BusPortNames;
int BusPortCount = 0;

namespace {

constexpr std::uint32_t ErrorInsufficientBuffer = 122;
constexpr std::uint32_t ListCode = 1;
constexpr std::uint32_t PortCode = 2;
constexpr std::uint32_t ListRequestSize = 8;
// Two 32-bit words and 128 UTF-16 units: 8 + 256 = 264 bytes.
constexpr std::uint32_t PortRequestSize = 264;
constexpr std::uint32_t MaxReplyBytes = 1024 * 1024;

using CreatePairFn = int (*)(const char*, const char*);
using DeletePairFn = int (*)(const char*);
using QueryBusFn = int (*)(const void*, std::uint32_t, void*, std::uint32_t);
using LastErrorFn = std::uint32_t (*)();
using LastMessageFn = const char* (*)();
using DaemonProcessFn = int (*)(std::int32_t*);

// The driver library for the length of one call.
class DriverLibrary
{
public:
    // RTLD_NOW makes a library with unresolved symbols fail here, as a null handle, instead of in
    // the middle of a driver call.
    DriverLibrary()
        : m_handle(dlopen(locate::Library(VSPDCTL_SONAME).c_str(), RTLD_NOW | RTLD_LOCAL))
    {}
    ~DriverLibrary()
    {
        if (m_handle) {
            dlclose(m_handle);
        }
    }
    // A copy would close the same handle twice.
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // The pointer may be called only while this object lives, since the destructor unloads the
    // code behind it.
    template <typename Fn> Fn Find(const char* name) const
    {
        return m_handle ? reinterpret_cast<Fn>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

// Calls QueryBus, doubling the reply buffer while it is too small.
bool Query(const std::vector<unsigned char>& request, std::uint32_t firstSize,
           std::vector<unsigned char>& reply)
{
    // Lives through all the retries, so lastError asks the same loaded library whose call has just
    // failed.
    const DriverLibrary library;
    const auto queryBus = library.Find<QueryBusFn>("QueryBus");
    const auto lastError = library.Find<LastErrorFn>("VspdLastError");
    if (!queryBus) {
        return false;
    }
    // From 1024 bytes the sizes run 1024, 2048 and so on up to 1048576, eleven tries at most.
    for (std::uint32_t size = firstSize; size <= MaxReplyBytes; size *= 2) {
        // Zeroed anew for each try, so nothing of a failed attempt remains. The reply keeps the
        // full buffer size, not the length of the data in it.
        reply.assign(size, 0);
        if (queryBus(request.data(), static_cast<std::uint32_t>(request.size()), reply.data(),
                     size) != 0) {
            return true;
        }
        // Without VspdLastError the reason is unknown, so the failure is taken as final.
        if (!lastError || lastError() != ErrorInsufficientBuffer) {
            return false;
        }
    }
    return false;
}

} // namespace

std::string peerName(std::string_view portName)
{
    if (portName.size() < 3) {
        return {};
    }
    std::string peer(portName);
    peer[2] = 'N';
    return peer;
}

bool CreateVirtualPair(const std::string& portName, const std::string& peer)
{
    const DriverLibrary library;
    const auto createPair = library.Find<CreatePairFn>("CreatePair");
    return createPair && createPair(portName.c_str(), peer.c_str()) != 0;
}

bool DeleteVirtualPair(const std::string& portName)
{
    const DriverLibrary library;
    const auto deletePair = library.Find<DeletePairFn>("DeletePair");
    return deletePair && deletePair(portName.c_str()) != 0;
}

bool VirtualBusDaemon(pid_t& pid, std::string* error)
{
    const DriverLibrary library;
    const auto daemonProcess = library.Find<DaemonProcessFn>("VspdDaemonProcess");
    const auto lastMessage = library.Find<LastMessageFn>("VspdLastErrorMessage");
    std::int32_t number = 0;
    if (!daemonProcess || !lastMessage) {
        *error = std::string(VSPDCTL_SONAME) + " cannot be loaded";
        return false;
    }
    if (!daemonProcess(&number)) {
        *error = lastMessage();
        return false;
    }
    pid = number;
    return true;
}

bool VirtualPortExists(const std::string& portName)
{
    // The request holds at most 127 units and its NUL; a longer name is no port.
    const std::u16string name = utf16::FromUtf8(gbk::ToUtf8(portName));
    if (name.size() >= MaxBusNameUnits) {
        return false;
    }
    std::vector<unsigned char> request(PortRequestSize, 0);
    WriteLe32(request.data() + 0, PortRequestSize);
    WriteLe32(request.data() + 4, PortCode);
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The units start after the two words: COM5 fills bytes 8 to 15, and the zeroed request
        // supplies the NUL at 16.
        WriteLe16(request.data() + 8 + 2 * i, name[i]);
    }
    std::vector<unsigned char> reply;
    // Only the success of the call counts; the reply is discarded.
    return Query(request, 2048, reply);
}

bool QueryBusPorts(std::vector<std::string>& names, std::uint32_t firstReplyBytes)
{
    names.clear();
    std::vector<unsigned char> request(ListRequestSize, 0);
    WriteLe32(request.data() + 0, ListRequestSize);
    WriteLe32(request.data() + 4, ListCode);
    std::vector<unsigned char> reply;
    if (!Query(request, firstReplyBytes, reply)) {
        return false;
    }
    return WalkBusReply(reply.data(), reply.size(), [&names](std::u16string_view name) {
        names.push_back(gbk::FromUtf8(utf16::ToUtf8(name)));
        // Ends the walk at the 512th name, so ListBusPorts can copy the names into its fixed array
        // without a bound check.
        return names.size() < MaxBusPorts;
    });
}

bool ListBusPorts()
{
    std::vector<std::string> names;
    const bool listed = QueryBusPorts(names, 1024);
    // Done after a failed listing too. Older names may remain behind the new ones, but
    // BusPortCount excludes them.
    std::copy(names.begin(), names.end(), BusPortNames.begin());
    BusPortCount = static_cast<int>(names.size());
    return listed;
}

bool IsBusPortName(const std::string& name)
{
    // The count is a writable global; the clamp keeps the search inside the array whatever its
    // value.
    const auto end = BusPortNames.begin() + std::clamp(BusPortCount, 0, int(MaxBusPorts));
    return std::find(BusPortNames.begin(), end, name) != end;
}
