/*
 * Checks, adds and deletes virtual ports, working on the driver's pairs, the port table and its
 * saved files. Both changes ask the driver first and touch the table only if it agrees, then save
 * the table and the port's options. AddVirtualPort does not call CheckNewPort, so a caller that
 * wants the checks runs it beforehand.
 */
#include "vports/PortChanges.h"

#include "core/GbkText.h"
#include "platform/vspd/vspdport.h"
#include "vports/BridgeProcess.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr std::string_view BlankAddress = "0.0.0.0";

// The text and its NUL at the start of the field, cut to fit without splitting a
// character.
template <std::size_t Width> void SetField(char (&field)[Width], std::string_view text)
{
    const std::string_view fitted = gbk::FitPrefix(text, Width - 1);
    std::memcpy(field, fitted.data(), fitted.size());
    field[fitted.size()] = '\0';
}

std::unique_ptr<VirtualPortEntry> PortEntry(const NewPort& port)
{
    auto entry = std::make_unique<VirtualPortEntry>();
    SetField(entry->portName, port.name);
    entry->mode = port.mode;
    // Only the side the mode uses gets the address and port; the other side holds the text NULL,
    // not an empty field.
    if (port.mode == TcpClient) {
        SetField(entry->remoteAddress, port.address);
        SetField(entry->remotePortText, port.portText);
        SetField(entry->localAddress, "NULL");
        SetField(entry->localPortText, "NULL");
    } else {
        SetField(entry->localAddress, port.address);
        SetField(entry->localPortText, port.portText);
        SetField(entry->remoteAddress, "NULL");
        SetField(entry->remotePortText, "NULL");
    }
    entry->running = 0;
    return entry;
}

} // namespace

NewPortFault CheckNewPort(const NewPort& port)
{
    if (port.portText.empty()) {
        return NewPortFault::PortTextEmpty;
    }
    if (port.mode == TcpClient && port.address == BlankAddress) {
        return NewPortFault::RemoteAddressBlank;
    }
    if (!VspdIsValidPortName(port.name.data(), port.name.size())) {
        return NewPortFault::InvalidName;
    }
    if (port.portText.size() > PortTextMaxLength) {
        return NewPortFault::PortTextTooLong;
    }
    if (!std::ranges::all_of(port.portText, [](char c) { return c >= '0' && c <= '9'; })) {
        return NewPortFault::PortTextNotDecimal;
    }
    return NewPortFault::None;
}

PortAddition AddVirtualPort(PortTable& table, const NewPort& port, const std::string& path,
                            std::string* error)
{
    // A pair the driver refuses is no port: nothing is stored.
    if (!CreateVirtualPair(port.name, peerName(port.name))) {
        return PortAddition::PairRefused;
    }
    table.InsertPortEntry(PortEntry(port));
    // The table is saved first, and its failure skips the options. On SaveFailed the pair and the
    // table entry stay; nothing is rolled back.
    return SavePortTable(table, path, error) &&
                   SavePortOptions(path, port.name, port.options, error)
               ? PortAddition::Added
               : PortAddition::SaveFailed;
}

PortDeletion DeleteVirtualPort(PortTable& table, const std::string& name, const std::string& path,
                               std::string* error)
{
    if (!DeleteVirtualPair(name)) {
        return PortDeletion::PairKept;
    }
    // A name without an entry skips this block and still goes on to the save. Otherwise the bridge
    // is ended before the entry is removed, because TerminateBridge works on the entry.
    if (VirtualPortEntry* entry = table.FindPortEntry(name)) {
        if (entry->running != 0) {
            entry->running = 0;
            TerminateBridge(*entry);
        }
        table.RemovePortEntry(entry);
    }
    return SavePortTable(table, path, error) && SavePortOptions(path, name, {}, error)
               ? PortDeletion::Deleted
               : PortDeletion::SaveFailed;
}
