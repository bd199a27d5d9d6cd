// The exported calls: argument checks, then a search or one device call. No C++
// exception leaves them.
#include "platform/setting/setting.h"

#include "platform/setting/DeviceCall.h"
#include "platform/setting/DeviceSearch.h"
#include "platform/setting/DiscoveryTargets.h"
#include "platform/setting/Trace.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"
#include "protocols/device/ProtocolPort.h"
#include "protocols/device/TransactionId.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using devproto::Opcode;

// Returns false so that a check can trace its reason and fail in one statement; in the exported
// calls that false converts to the result 0.
bool Refuse(const char* call, const char* reason)
{
    settingtrace::Print("%s: %s", call, reason);
    return false;
}

// Tests the arguments the exported calls share and traces the first one that fails. A timeout of 0
// is accepted.
bool CheckCommon(const char* call, const void* entry, std::int32_t count, std::int32_t timeoutMs)
{
    if (!entry) {
        return Refuse(call, "null pointer");
    }
    if (count != 1) {
        return Refuse(call, "count must be 1");
    }
    if (timeoutMs < 0) {
        return Refuse(call, "negative timeout");
    }
    return true;
}

// One request to the device of the entry; true with the reply's payload when it did it.
bool CallDevice(const char* call, const DeviceEntry* entry, Opcode opcode,
                const std::string& requestPayload, std::int32_t timeoutMs,
                std::string* replyPayload)
{
    std::string error;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    std::string macText;
    // Port and target are settled before the request is built, so a bad port setting or an
    // unusable entry fails without a request being run. Either step leaves its reason in error.
    if (!devproto::ProtocolPort(&port, &error) ||
        !setting::DeviceCall::Target(*entry, &address, &macText, &error)) {
        return Refuse(call, error.c_str());
    }
    // Every call takes a new transaction ID, which tells its reply from a late one to an earlier
    // call.
    setting::DeviceCall request(address, macText, opcode, devproto::NewTransactionId(), port);
    if (!request.Run(requestPayload, timeoutMs, replyPayload, &error)) {
        return Refuse(call, error.c_str());
    }
    return true;
}

std::int32_t ClampedMs(std::int64_t ms)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, INT32_MAX));
}

// The one search both search calls run: its targets, its socket, its replies handed to
// report. The number of devices reported, or -1 when it could not run.
std::int32_t Search(const char* call, std::int32_t timeoutMs, setting::DeviceSearch::Report report)
{
    std::string error;
    std::uint16_t port = 0;
    if (!devproto::ProtocolPort(&port, &error)) {
        Refuse(call, error.c_str());
        return -1;
    }
    std::vector<setting::TargetError> skipped;
    const setting::SearchTargets targets = setting::DiscoveryTargets(&skipped);
    for (const setting::TargetError& e : skipped) {
        settingtrace::Print("%s: skipped search target '%s': %s", call, e.entry.c_str(),
                            e.reason.c_str());
    }
    for (const setting::AddressRange& range : targets.leftOut) {
        settingtrace::Print("%s: left out of the sweep, which covers at most %zu addresses: %s",
                            call, setting::MaxSweepAddresses, setting::RangeText(range).c_str());
    }
    if (targets.Empty()) {
        Refuse(call, "no search target");
        return -1;
    }
    setting::DeviceSearch search(std::move(report), devproto::NewTransactionId(), port);
    if (!search.Run(targets, timeoutMs, &error)) {
        Refuse(call, error.c_str());
        return -1;
    }
    return search.Found();
}

template <typename Body> std::int32_t Guarded(const char* call, Body body, std::int32_t failure = 0)
{
    try {
        return body();
    } catch (const std::exception& e) {
        settingtrace::Print("%s: %s", call, e.what());
    } catch (...) {
        settingtrace::Print("%s: unexpected failure", call);
    }
    return failure;
}

} // namespace

extern "C" {

int32_t FindConverter(struct DeviceEntry* entries, int32_t capacity, int32_t count,
                      int32_t timeoutMs)
{
    return Guarded("FindConverter", [&]() -> std::int32_t {
        if (!CheckCommon("FindConverter", entries, count, timeoutMs)) {
            return 0;
        }
        if (capacity < 1) {
            return Refuse("FindConverter", "capacity below 1");
        }
        return std::max(0, Search("FindConverter", timeoutMs,
                                  setting::DeviceSearch::IntoTable(entries, capacity)));
    });
}

int32_t SearchConverters(int32_t timeoutMs, SearchCallback callback, void* context)
{
    return Guarded(
        "SearchConverters",
        [&]() -> std::int32_t {
            if (timeoutMs < 0) {
                Refuse("SearchConverters", "negative timeout");
                return -1;
            }
            return Search(
                "SearchConverters", timeoutMs,
                [callback, context](const DeviceEntry* entry, const setting::DeviceSearch& search) {
                    if (!callback) {
                        return true;
                    }
                    SearchProgress progress{};
                    progress.entry = entry;
                    progress.found = search.Found();
                    progress.elapsedMs = ClampedMs(search.ElapsedMs());
                    progress.searchMs = ClampedMs(search.PlannedMs());
                    return callback(&progress, context) == 0;
                });
        },
        -1);
}

// Returns 1 with *block filled, or 0 with *block untouched, as the copy comes after the last
// check.
int32_t GetConvSetting(const struct DeviceEntry* entry, struct ConverterSettings* block,
                       int32_t count, int32_t timeoutMs)
{
    return Guarded("GetConvSetting", [&]() -> std::int32_t {
        if (!CheckCommon("GetConvSetting", entry, count, timeoutMs) || !block) {
            return Refuse("GetConvSetting", "invalid argument");
        }
        std::string payload;
        if (!CallDevice("GetConvSetting", entry, Opcode::GetSettings, {}, timeoutMs, &payload)) {
            return 0;
        }
        static_assert(sizeof(ConverterSettings) == devproto::SettingsSize);
        // The copy takes sizeof(ConverterSettings) bytes whatever the payload's length, so it
        // relies on a successful reply holding a whole settings block, the size PayloadSize sets
        // for it. The assertion above ties the struct to that size.
        std::memcpy(block, payload.data(), sizeof(ConverterSettings));
        return 1;
    });
}

int32_t SetConvSetting(const struct DeviceEntry* entry, const struct ConverterSettings* block,
                       int32_t count, int32_t timeoutMs)
{
    return Guarded("SetConvSetting", [&]() -> std::int32_t {
        if (!CheckCommon("SetConvSetting", entry, count, timeoutMs) || !block) {
            return Refuse("SetConvSetting", "invalid argument");
        }
        // The struct is sent byte for byte, so its layout in memory is the wire layout; moving or
        // resizing a member changes the protocol.
        const std::string settings(reinterpret_cast<const char*>(block), sizeof *block);
        // A successful reply to a set request has no payload; this string only satisfies
        // CallDevice.
        std::string payload;
        return CallDevice("SetConvSetting", entry, Opcode::SetSettings, settings, timeoutMs,
                          &payload)
                   ? 1
                   : 0;
    });
}

// Returns 1 with a NUL-terminated password in buffer, or 0 with buffer left as it was, since
// nothing is written before the size check has passed.
int32_t GetConvPassword(const struct DeviceEntry* entry, char* buffer, int32_t capacity,
                        int32_t count, int32_t timeoutMs)
{
    return Guarded("GetConvPassword", [&]() -> std::int32_t {
        if (!CheckCommon("GetConvPassword", entry, count, timeoutMs) || !buffer || capacity < 1) {
            return Refuse("GetConvPassword", "invalid argument");
        }
        std::string field;
        if (!CallDevice("GetConvPassword", entry, Opcode::GetPassword, {}, timeoutMs, &field)) {
            return 0;
        }
        std::string password;
        // The reply holds a fixed-size, zero-padded field; this takes out the text and refuses a
        // field of another size or with bytes after the NUL.
        if (!devproto::ReadPasswordField(field, &password)) {
            return Refuse("GetConvPassword", "malformed password field");
        }
        // The added 1 is for the NUL: a password of 5 characters needs a capacity of at least 6. A
        // short buffer is refused rather than given a cut password.
        if (password.size() + 1 > static_cast<std::size_t>(capacity)) {
            return Refuse("GetConvPassword", "buffer too small for the password");
        }
        // Clearing the whole capacity supplies the terminating NUL and removes what an earlier,
        // longer password may have left behind.
        std::memset(buffer, 0, static_cast<std::size_t>(capacity));
        std::memcpy(buffer, password.data(), password.size());
        // The copies of the secret go with the call.
        std::fill(password.begin(), password.end(), '\0');
        std::fill(field.begin(), field.end(), '\0');
        return 1;
    });
}

int32_t SetConvPassword(const struct DeviceEntry* entry, const char* buffer, int32_t count,
                        int32_t timeoutMs)
{
    return Guarded("SetConvPassword", [&]() -> std::int32_t {
        if (!CheckCommon("SetConvPassword", entry, count, timeoutMs) || !buffer) {
            return Refuse("SetConvPassword", "invalid argument");
        }
        // The search for the NUL is bounded, so an unterminated buffer is refused instead of read
        // on. With 17 bytes the longest text has 16 characters and its NUL at offset 16. An empty
        // password passes, with length 0.
        const void* nul = std::memchr(buffer, '\0', devproto::PasswordFieldSize);
        if (!nul) {
            return Refuse("SetConvPassword", "password buffer holds no NUL in 17 bytes");
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer);
        std::string field = devproto::MakePasswordField(std::string_view(buffer, length));
        std::string payload;
        // The outcome is held in done so that the field, which contains the password, can be
        // overwritten on success and failure alike before returning.
        const bool done =
            CallDevice("SetConvPassword", entry, Opcode::SetPassword, field, timeoutMs, &payload);
        std::fill(field.begin(), field.end(), '\0');
        return done ? 1 : 0;
    });
}

// Returns 1 when CallDevice reports success, else 0. The request carries no payload, and neither
// does its reply.
int32_t ResetConverter(const struct DeviceEntry* entry, int32_t count, int32_t timeoutMs)
{
    return Guarded("ResetConverter", [&]() -> std::int32_t {
        if (!CheckCommon("ResetConverter", entry, count, timeoutMs)) {
            return 0;
        }
        std::string payload;
        return CallDevice("ResetConverter", entry, Opcode::Reset, {}, timeoutMs, &payload) ? 1 : 0;
    });
}

} // extern "C"
