/*
 * libsetting: the device-access library of the serial device servers ("converters").
 *
 * Six calls find the devices on the local network and read and write one device's
 * settings and login password, or restart it; SearchConverters searches as
 * FindConverter does, reporting each device as it answers, without a table's limit. They speak the
 * UDP device protocol described in docs/device-protocol.md; convsim emulates devices that answer
 * it.
 *
 * Records
 *   The calls exchange the two records below byte for byte: struct DeviceEntry (42
 *   bytes: macText[20], ipText[20], a 16-bit type word) and struct ConverterSettings
 *   (600 bytes). Their layouts are binding: fixed offsets, little-endian integers, no
 *   padding; the size checks below hold them. Text fields are GBK byte strings,
 *   NUL-terminated within their width when shorter than it. A device is named by a
 *   pointer to the DeviceEntry that FindConverter filled; the call reads its macText
 *   and ipText and never writes it.
 *
 * Error model
 *   Every call returns a 32-bit int. FindConverter returns the number of entries it
 *   filled (0 when none answered or the call failed); SearchConverters the number of
 *   devices it reported, -1 on failure; the others return 1 on success and 0 on failure. A failure
 * is one of:
 *   - a caller error: a null pointer, a count other than 1, a negative timeout, a
 *     capacity below 1, a password buffer too small for the device's password;
 *   - an entry whose ipText is not a strict dotted IPv4 address ("%d.%d.%d.%d" with
 *     numbers 0 to 255, no leading zeros) or whose macText is not 1 to 19 printable
 *     ASCII bytes: nothing is sent;
 *   - no matching reply within the timeout: the device is off, unreachable, restarting,
 *     or every try was lost;
 *   - the device refused the request (settings it will not apply);
 *   - an operating-system failure (no socket, an unusable PELRIN_DEVICE_PORT).
 *   On failure no output is written: the settings block and the password buffer keep
 *   what they held. The reason is told by the debug trace below; there is no
 *   last-error call.
 *
 * Timing
 *   Each call returns within its timeout plus a few milliseconds. FindConverter
 *   listens for the whole timeout (devices answer at their own pace) unless the
 *   capacity fills first; a search whose targets hold ranges too large to sweep
 *   within the timeout listens for the sweep plus half the timeout (at most about
 *   16.4 s of sweep: one search sweeps at most 65536 addresses). Per-device calls retransmit their request every 100 ms
 *   until a matching reply arrives or the timeout ends.
 *
 * Concurrency
 *   The calls keep no state between calls and share none: each opens its own socket
 *   and closes it before returning, so any calls may run at once on different threads.
 *   Two calls that change the same device at once both reach it; the last one wins.
 *
 * Environment
 *   PELRIN_DISCOVERY_ADDRS  comma-separated IPv4 addresses FindConverter sends to
 *                           (default: 255.255.255.255 and the broadcast address of
 *                           every IPv4 interface)
 *   PELRIN_SEARCH_FILE      the search file FindConverter also reads (default
 *                           $XDG_CONFIG_HOME/pelrin/search); set but empty, none is
 *                           read, so PELRIN_DISCOVERY_ADDRS alone is asked
 *   PELRIN_DEVICE_PORT      the protocol's UDP port (default 48613)
 *   PELRIN_SETTING_DEBUG    "1" traces every call, datagram sent, reply accepted or
 *                           dropped and the outcome on standard error. Passwords are
 *                           never traced.
 */
#ifndef PELRIN_SETTING_H
#define PELRIN_SETTING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define SETTING_STATIC_ASSERT(condition, what) static_assert(condition, what)
#else
#define SETTING_STATIC_ASSERT(condition, what) _Static_assert(condition, what)
#endif

#if defined(__GNUC__)
#define SETTING_API __attribute__((visibility("default")))
#else
#define SETTING_API
#endif

/* One device found by a search. */
struct DeviceEntry
{
    char macText[20];
    char ipText[20];
    uint16_t typeWord;
};
typedef struct DeviceEntry DeviceEntry;
SETTING_STATIC_ASSERT(sizeof(struct DeviceEntry) == 42, "DeviceEntry is 42 bytes");
SETTING_STATIC_ASSERT(offsetof(struct DeviceEntry, ipText) == 20, "ipText at 20");
SETTING_STATIC_ASSERT(offsetof(struct DeviceEntry, typeWord) == 40, "typeWord at 40");

/* The type word an RQN-2000 converter answers a search with. */
enum
{
    ConverterTypeRqn2000 = 534
};

/* One device's settings. The untouched ranges are the device's own: read them and
 * send them back unchanged. */
struct ConverterSettings
{
    int32_t dhcpOff;
    char ipText[20];
    char maskText[20];
    char gatewayText[40];
    int32_t workMode; /* enum ConverterWorkMode */
    int32_t localPort;
    char remoteIpText[20];
    int32_t remotePort;
    int32_t tarvikMode;
    unsigned char untouched120[252];
    int32_t baudRate;
    unsigned char untouched376[16];
    int32_t byteTimeoutMs;
    int32_t maxPacketLength;
    unsigned char untouched400[200];
};
typedef struct ConverterSettings ConverterSettings;
SETTING_STATIC_ASSERT(sizeof(struct ConverterSettings) == 600, "ConverterSettings is 600 bytes");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, ipText) == 4, "ipText at 4");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, maskText) == 24, "maskText at 24");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, gatewayText) == 44, "gatewayText at 44");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, workMode) == 84, "workMode at 84");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, localPort) == 88, "localPort at 88");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, remoteIpText) == 92, "remoteIpText at 92");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, remotePort) == 112, "remotePort at 112");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, tarvikMode) == 116, "tarvikMode at 116");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, baudRate) == 372, "baudRate at 372");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, byteTimeoutMs) == 392,
                      "byteTimeoutMs at 392");
SETTING_STATIC_ASSERT(offsetof(struct ConverterSettings, maxPacketLength) == 396,
                      "maxPacketLength at 396");

/* Values of ConverterSettings.workMode. */
enum ConverterWorkMode
{
    WorkModeTcpClient = 0,
    WorkModeTcpServer = 1,
    WorkModeUdp = 2
};

/*
 * Searches the network and fills entries[0 .. n-1] with the devices that answered
 * within timeoutMs, one entry per MAC text, at most capacity of them, in the order
 * their first answers came. Each filled entry gets the device's MAC text, the address
 * it answered from as ipText, and the device's type word; entries after the last
 * filled one are left as they were. Returns n, 0 to capacity.
 */
SETTING_API int32_t FindConverter(struct DeviceEntry* entries, int32_t capacity, int32_t count,
                                  int32_t timeoutMs);

/*
 * What a search tells its callback (SearchConverters). The structure and the entry it
 * points to are valid during the call of the callback only.
 */
struct SearchProgress
{
    /* The device that has just answered, filled as FindConverter fills an entry; NULL
     * when the callback is only told how far the search has come. */
    const struct DeviceEntry* entry;
    /* Devices that have answered so far, this one included. */
    int32_t found;
    /* Milliseconds since the search began, and how long it listens in all: the timeout,
     * or longer while a sweep of the search file's ranges needs it. */
    int32_t elapsedMs;
    int32_t searchMs;
};
typedef struct SearchProgress SearchProgress;

/* Returns 0 to go on searching, anything else to end the search at once. */
typedef int32_t (*SearchCallback)(const struct SearchProgress* progress, void* context);

/*
 * The search of FindConverter without its capacity: calls callback(progress, context)
 * on the calling thread once for every device that answers within timeoutMs (one call
 * per MAC text, in the order of their first answers, as each arrives), and in between
 * at least every 50 ms with a NULL entry, so a search can be cancelled (the callback
 * returns non-zero) while nothing answers. callback may be NULL: the call then only
 * counts. Returns the number of devices reported, also when the callback ended the
 * search; -1 when the search could not run (a negative timeout, no search target, an
 * operating-system failure; the trace tells which). FindConverter is this search with
 * a callback that fills its entries and ends it when they are full.
 */
SETTING_API int32_t SearchConverters(int32_t timeoutMs, SearchCallback callback, void* context);

/* Reads the device's 600-byte settings into *block. */
SETTING_API int32_t GetConvSetting(const struct DeviceEntry* entry, struct ConverterSettings* block,
                                   int32_t count, int32_t timeoutMs);

/*
 * Sends the 600-byte settings block to the device, which stores it; the new settings
 * take effect when the device restarts (ResetConverter). A retransmitted request is
 * applied once.
 */
SETTING_API int32_t SetConvSetting(const struct DeviceEntry* entry,
                                   const struct ConverterSettings* block, int32_t count,
                                   int32_t timeoutMs);

/*
 * Reads the device's login password (at most 16 bytes) into buffer as NUL-terminated
 * text and zeroes the rest of the capacity bytes. Fails, writing nothing, when the
 * text and its NUL do not fit in capacity.
 */
SETTING_API int32_t GetConvPassword(const struct DeviceEntry* entry, char* buffer, int32_t capacity,
                                    int32_t count, int32_t timeoutMs);

/*
 * Sets the device's login password to the text in buffer: a 17-byte buffer holding at
 * most 16 bytes of text and its NUL. A buffer without a NUL in its 17 bytes is refused.
 */
SETTING_API int32_t SetConvPassword(const struct DeviceEntry* entry, const char* buffer,
                                    int32_t count, int32_t timeoutMs);

/*
 * Restarts the device. It acknowledges, stays silent while it restarts, then answers
 * with its stored settings in effect (possibly at a new address).
 */
SETTING_API int32_t ResetConverter(const struct DeviceEntry* entry, int32_t count,
                                   int32_t timeoutMs);

#undef SETTING_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* PELRIN_SETTING_H */
