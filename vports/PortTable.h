#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <sys/types.h>

// Working mode of a virtual port's bridge, as stored in VCom.inf.
enum PortMode : std::int32_t
{
    TcpClient = 1,
    TcpServer = 2,
};

// One virtual port: its name, the TCP endpoint of its bridge and, while started, the
// bridge process. On disk it is an 80-byte record (see VComFile); in memory the process
// handle is a pidfd and the link a pointer. Text fields are NUL-terminated within their
// width.
struct VirtualPortEntry
{
    char portName[16] = {};
    char localAddress[16] = {};
    char localPortText[6] = {};
    char remoteAddress[16] = {};
    char remotePortText[6] = {};
    std::int32_t running = 0;
    std::int32_t mode = TcpClient;
    int process = -1; // pidfd of the started bridge, -1 when none is held
    pid_t processId = 0;
    VirtualPortEntry* next = nullptr;
};

// The virtual ports, newest at the head. The table owns its entries.
class PortTable
{
public:
    PortTable() = default;
    ~PortTable();
    PortTable(const PortTable&) = delete;
    PortTable& operator=(const PortTable&) = delete;

    VirtualPortEntry* Head() const { return m_head; }

    // Puts the entry at the head.
    void InsertPortEntry(std::unique_ptr<VirtualPortEntry> entry);

    // First entry from the head whose portName equals name byte for byte.
    [[nodiscard]] VirtualPortEntry* FindPortEntry(std::string_view name) const;

    // Unlinks and frees the entry.
    void RemovePortEntry(VirtualPortEntry* entry);

    // Frees every entry.
    void Clear();

    [[nodiscard]] int Count() const;

private:
    VirtualPortEntry* m_head = nullptr;
};

// The application's port table.
extern PortTable g_portTable;
