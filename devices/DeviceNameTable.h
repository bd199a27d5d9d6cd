#pragma once

#include "core/DataFileLoad.h"

#include <cstddef>
#include <string>
#include <string_view>

// The local name a user gives a device, keyed by the device's MAC text. Both fields are
// GBK byte strings, NUL-terminated within their width when shorter than it; a record
// read from a file is kept byte for byte, even one whose fields lack their NUL.
struct DeviceNameEntry
{
    char name[16] = {};
    char macText[20] = {};
    DeviceNameEntry* next = nullptr;
};

// The longest name and MAC text a record holds (the field less its NUL).
constexpr std::size_t DeviceNameMaxBytes = sizeof DeviceNameEntry::name - 1;
constexpr std::size_t DeviceMacMaxBytes = sizeof DeviceNameEntry::macText - 1;

// One record of namecom.inf: name, MAC text and four bytes that held the original's
// in-memory link, ignored when read and written as zero.
constexpr std::size_t DeviceNameRecordBytes = 40;

// The file the main frame loads the names from and the device dialog saves them to, in
// the working directory.
inline constexpr const char* DeviceNameFileName = "namecom.inf";
// About a hundred thousand names; a file larger than this is not read.
inline constexpr std::size_t DeviceNameFileMaxBytes = 4u << 20;

// The device names, newest at the head. Entries are never removed; the table owns them.
class DeviceNameTable
{
public:
    DeviceNameTable() = default;
    ~DeviceNameTable();
    DeviceNameTable(const DeviceNameTable&) = delete;
    DeviceNameTable& operator=(const DeviceNameTable&) = delete;

    const DeviceNameEntry* Head() const { return m_head; }

    // Puts each whole record of the file at the head, so the table holds them in the
    // reverse of the file's order. A trailing part shorter than a record is no record:
    // it is a fault of the result, and the file is kept aside before a save can replace
    // it. A missing file adds nothing, silently; anything but a regular file is not read
    // (the result says so).
    DataFileLoad LoadDeviceNames(const std::string& path);

    // First entry from the head whose MAC text equals macText byte for byte.
    [[nodiscard]] const DeviceNameEntry* FindDeviceName(std::string_view macText) const;

    // Renames the entry FindDeviceName finds, or puts a new one at the head. The name
    // is cut to DeviceNameMaxBytes and the MAC text to DeviceMacMaxBytes, never in the
    // middle of a double-byte character.
    void StoreDeviceName(std::string_view macText, std::string_view name);

    // Rewrites the whole file from the table, head first. On failure the old file
    // stays as it was, and the table too.
    [[nodiscard]] bool SaveDeviceNames(const std::string& path, std::string* error = nullptr) const;

    // Frees every entry.
    void Clear();

private:
    [[nodiscard]] std::string Serialize() const;
    DeviceNameEntry* Find(std::string_view macText) const;

    DeviceNameEntry* m_head = nullptr;
};

// The application's device-name table.
extern DeviceNameTable g_deviceNameTable;
