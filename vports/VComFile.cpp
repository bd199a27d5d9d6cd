/*
 * Converts the port table to and from a file of fixed-size records. Loading reads the whole file,
 * cuts it into records, decodes each one and inserts the entry only if the existence check accepts
 * its name; a record that fails to decode becomes a fault in the result and does not stop the
 * load. Saving walks the list from its head, encodes each entry and hands all the bytes to one
 * atomic write. As loading inserts at the head and saving starts there, loading into an empty
 * table and saving it reverses the record order.
 */
#include "vports/VComFile.h"

#include "core/AtomicFile.h"
#include "core/ByteOrder.h"
#include "core/GbkText.h"
#include "vports/VirtualPairDriver.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// The last text field ends at 54 + 6 = 60, where the five 32-bit integers begin; the fifth ends at
// 76 + 4 = 80, the record size.
constexpr std::size_t RunningAt = 60;
constexpr std::size_t ModeAt = 64;
constexpr std::size_t ProcessAt = 68;
constexpr std::size_t ProcessIdAt = 72;
constexpr std::size_t NextAt = 76;

// Width is deduced from the array, so the copy has the field's declared size. Bytes after the NUL
// are written too.
template <std::size_t Width>
void PutText(PortRecord& record, std::size_t at, const char (&field)[Width])
{
    std::memcpy(record.data() + at, field, Width);
}

// Copies a text field up to its NUL; false when the field holds none. Such a text is
// not cut to fit: "400100" is no port "40010".
template <std::size_t Width>
bool GetText(const unsigned char* record, std::size_t at, char (&field)[Width])
{
    const std::string_view text = gbk::FieldText(reinterpret_cast<const char*>(record + at), Width);
    // A 6-byte field with "40010" and its NUL gives size 5 and passes; "400100" gives 6, equal to
    // Width, and is refused.
    if (text.size() == Width) {
        return false;
    }
    // Clearing first keeps stray bytes behind the file's NUL out of memory, and so out of the next
    // save.
    std::memset(field, 0, Width);
    std::memcpy(field, text.data(), text.size());
    return true;
}

} // namespace

PortRecord EncodePortRecord(const VirtualPortEntry& entry)
{
    PortRecord record{};
    PutText(record, 0, entry.portName);
    PutText(record, 16, entry.localAddress);
    PutText(record, 32, entry.localPortText);
    PutText(record, 38, entry.remoteAddress);
    PutText(record, 54, entry.remotePortText);
    WriteLe32(record.data() + RunningAt, static_cast<std::uint32_t>(entry.running));
    WriteLe32(record.data() + ModeAt, static_cast<std::uint32_t>(entry.mode));
    WriteLe32(record.data() + ProcessAt, 0);
    WriteLe32(record.data() + ProcessIdAt, static_cast<std::uint32_t>(entry.processId));
    WriteLe32(record.data() + NextAt, 0);
    return record;
}

std::unique_ptr<VirtualPortEntry> DecodePortRecord(const unsigned char* record, RecordFault* fault)
{
    auto entry = std::make_unique<VirtualPortEntry>();
    const auto unterminated = [&](const char* field) {
        if (fault) {
            *fault = {RecordFault::Kind::Unterminated, 0, field};
        }
        return nullptr;
    };
    if (!GetText(record, 0, entry->portName)) {
        return unterminated("portName");
    }
    if (!GetText(record, 16, entry->localAddress)) {
        return unterminated("localAddress");
    }
    if (!GetText(record, 32, entry->localPortText)) {
        return unterminated("localPortText");
    }
    if (!GetText(record, 38, entry->remoteAddress)) {
        return unterminated("remoteAddress");
    }
    if (!GetText(record, 54, entry->remotePortText)) {
        return unterminated("remotePortText");
    }
    entry->mode = static_cast<std::int32_t>(ReadLe32(record + ModeAt));
    if (entry->mode != TcpClient && entry->mode != TcpServer) {
        if (fault) {
            *fault = {RecordFault::Kind::OutOfRange, 0, "mode"};
        }
        return nullptr;
    }
    // A stored 1 would speak of a process this run has no handle for, and StartBridge would then
    // refuse the port as already running.
    entry->running = 0;
    return entry;
}

DataFileLoad LoadPortTable(PortTable& table, const std::string& path)
{
    // One listing for the whole file: a table of 200 ports costs one library load and
    // one connection to the daemon, not 200 of each.
    std::optional<std::unordered_set<std::string>> known;
    return LoadPortTable(table, path, [&known](const std::string& name) {
        if (!known) {
            std::vector<std::string> names;
            (void)QueryBusPorts(names, FullBusReplyBytes); // a failure leaves what was read
            // Set even when the listing failed or is empty, so the driver is not asked again for
            // each record; names missing from it count as unknown.
            known.emplace(names.begin(), names.end());
        }
        return known->contains(name);
    });
}

DataFileLoad LoadPortTable(PortTable& table, const std::string& path, const PortExistsCheck& exists)
{
    std::string bytes;
    DataFileLoad load = ReadDataFile(path, PortTableMaxBytes, bytes);
    if (load.read != FileRead::Read) {
        return load;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Rounded down: 250 bytes give 3 records, and the 10 left over are reported after the loop.
    const std::size_t records = bytes.size() / PortRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        RecordFault fault{};
        auto entry = DecodePortRecord(data + i * PortRecordSize, &fault);
        if (!entry) {
            // Faults count records from 1, so the first record of the file is 1.
            fault.record = i + 1;
            load.faults.push_back(fault);
        } else if (exists(entry->portName)) {
            table.InsertPortEntry(std::move(entry));
        }
    }
    if (const std::size_t rest = bytes.size() % PortRecordSize; rest != 0) {
        // For this kind the number is the count of leftover bytes, not a record number.
        load.faults.push_back({RecordFault::Kind::TrailingBytes, rest, nullptr});
    }
    // Comes last, when load holds the faults of the records and of the trailing piece.
    KeepIfDamaged(load, path, bytes);
    return load;
}

bool SavePortTable(const PortTable& table, const std::string& path, std::string* error)
{
    std::string bytes;
    // An empty table writes an empty file, which loads back as no records and no faults.
    for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
        const PortRecord record = EncodePortRecord(*e);
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return WriteFileAtomically(path, bytes, error);
}
