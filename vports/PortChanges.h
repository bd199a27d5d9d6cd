#pragma once

#include "vports/PortOptions.h"
#include "vports/PortTable.h"

#include <cstddef>
#include <string>

// Adding and deleting a virtual port, as the add-port dialog and the port list do it: the
// rules both the window and pelrinctl follow.

// The room of a port text in its record field, without the NUL.
inline constexpr std::size_t PortTextMaxLength = 5;

// What the add-port dialog's fields say about a new port.
struct NewPort
{
    std::string name; // as the driver gets it (GBK)
    PortMode mode = TcpClient;
    std::string address;  // dotted decimal: a client's remote address, a server's local one
    std::string portText; // a client's remote port, a server's local port
    PortOptions options;  // pelrinctl's additions; the dialog leaves the defaults
};

// The first check a new port fails, in the dialog's order.
enum class NewPortFault
{
    None,
    PortTextEmpty,      // the port of the mode's endpoint
    RemoteAddressBlank, // a client's remote address is 0.0.0.0, as a blank field reads
    InvalidName,        // not 3 to 9 letters or digits, what the pair's names take
    PortTextTooLong,    // more than its field holds
    PortTextNotDecimal, // anything but digits (the dialog's fields take no other)
};

[[nodiscard]] NewPortFault CheckNewPort(const NewPort& port);

enum class PortAddition
{
    Added,
    PairRefused, // the driver did not create the pair: nothing was stored
    SaveFailed,  // the port exists and is in the table; the file missed it (*error)
};

// For a port CheckNewPort passed: asks the driver for the pair (the name and its
// peerName), then puts the port, not started, at the head of the table and saves the
// table to path and its options beside it (PortOptions; the defaults clear what an
// earlier port of the name left).
[[nodiscard]] PortAddition AddVirtualPort(PortTable& table, const NewPort& port,
                                          const std::string& path, std::string* error = nullptr);

enum class PortDeletion
{
    Deleted,
    PairKept,   // the driver kept the pair (an application has the port open): nothing changed
    SaveFailed, // the pair and the entry are gone; the file still has the record (*error)
};

// The driver first: only once it has deleted the pair is the port's entry removed (its
// bridge ended if it runs) and the table saved to path, whether or not it held the port,
// and the port's options removed from beside it.
[[nodiscard]] PortDeletion DeleteVirtualPort(PortTable& table, const std::string& name,
                                             const std::string& path, std::string* error = nullptr);
