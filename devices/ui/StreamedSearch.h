#pragma once

#include <functional>

class DeviceHost;
class QString;
struct DeviceEntry;

// One search of the network through RunDeviceCall: the devices that answer are handed to
// the window's thread as they arrive, and the user can cancel it. Once the table's
// capacity has answered, the search ends when the answers pause, so a full table comes
// as fast as the devices answer and those beyond it that answered with them are counted.
struct SearchOutcome
{
    int answered; // every device that answered, also beyond the capacity
    bool cancelled;
};

// onFound runs on the window's thread for each device in the order they answered, with
// the number that have answered so far; progress is the host's text while it runs.
[[nodiscard]] SearchOutcome SearchWhileWindowAnswers(
    DeviceHost& host, const QString& progress, int timeoutMs, int capacity,
    const std::function<void(const DeviceEntry& entry, int answered)>& onFound);
