#pragma once

#include <cstddef>
#include <cstdint>

// The records exchanged byte for byte with the device-access library. Their layouts
// are binding: fixed offsets, little-endian integers, no padding. Text fields are GBK
// byte strings, NUL-terminated within their width when shorter than it.

struct DeviceEntry
{
    char macText[20];
    char ipText[20];
    std::uint16_t typeWord;
};
static_assert(sizeof(DeviceEntry) == 42);
static_assert(offsetof(DeviceEntry, ipText) == 20);
static_assert(offsetof(DeviceEntry, typeWord) == 40);

constexpr int DeviceTableCapacity = 1000;
// The list fill stamps this into every entry it shows.
constexpr std::uint16_t ListedDeviceTypeWord = 534;

struct DeviceTable
{
    DeviceEntry entries[DeviceTableCapacity];
    std::int32_t count;
};
static_assert(offsetof(DeviceTable, count) == 42000);

struct ConverterSettings
{
    std::int32_t dhcpOff;
    char ipText[20];
    char maskText[20];
    char gatewayText[40];
    std::int32_t workMode;
    std::int32_t localPort;
    char remoteIpText[20];
    std::int32_t remotePort;
    std::int32_t tarvikMode;
    unsigned char untouched120[252];
    std::int32_t baudRate;
    unsigned char untouched376[16];
    std::int32_t byteTimeoutMs;
    std::int32_t maxPacketLength;
    unsigned char untouched400[200];
};
static_assert(sizeof(ConverterSettings) == 600);
static_assert(offsetof(ConverterSettings, ipText) == 4);
static_assert(offsetof(ConverterSettings, maskText) == 24);
static_assert(offsetof(ConverterSettings, gatewayText) == 44);
static_assert(offsetof(ConverterSettings, workMode) == 84);
static_assert(offsetof(ConverterSettings, localPort) == 88);
static_assert(offsetof(ConverterSettings, remoteIpText) == 92);
static_assert(offsetof(ConverterSettings, remotePort) == 112);
static_assert(offsetof(ConverterSettings, tarvikMode) == 116);
static_assert(offsetof(ConverterSettings, baudRate) == 372);
static_assert(offsetof(ConverterSettings, byteTimeoutMs) == 392);
static_assert(offsetof(ConverterSettings, maxPacketLength) == 396);

// workMode values.
enum ConverterWorkMode : std::int32_t
{
    WorkModeTcpClient = 0,
    WorkModeTcpServer = 1,
    WorkModeUdp = 2,
};

// The application's single instances: the last search and the settings block of the
// device being edited. Both start as zero bytes.
extern DeviceTable g_deviceTable;
extern ConverterSettings g_converterSettings;
