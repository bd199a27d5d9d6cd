#pragma once

#include <QString>
#include <functional>
#include <utility>

class DeviceHost;

// Runs one device call on a thread of its own and waits for it while the window goes on
// handling its events: it repaints and answers input, and its host takes no other
// command until the call has returned (the host is told when it starts and ends, with
// the progress text and what cancels it, if anything does). Returns only once the call
// has returned, however the window's loop was left, so the call may use the caller's
// locals. The busy cursor shows meanwhile. False when the window was closed meanwhile.
[[nodiscard]] bool RunDeviceCall(DeviceHost& host, const QString& progress,
                                 const std::function<void()>& call,
                                 const std::function<void()>& cancel = {});

// The same for a call with a result, which it returns; when the window was closed
// meanwhile, the call's failure (a zero result) instead, so the command ends as for a
// device that failed: nothing more is sent to the device or asked of the user.
template <typename Call>
auto OffUiThread(DeviceHost& host, const QString& progress, Call&& call,
                 const std::function<void()>& cancel = {})
{
    decltype(call()) result{};
    if (!RunDeviceCall(
            host, progress, [&] { result = std::forward<Call>(call)(); }, cancel)) {
        return decltype(call()){};
    }
    return result;
}
