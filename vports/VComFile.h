#pragma once

#include "core/DataFileLoad.h"
#include "vports/PortTable.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>

// VCom.inf: the port table as a flat file of 80-byte VirtualPortEntry records, no
// header, byte-compatible with the original program's files.
//
// Record layout (integers 32-bit little-endian): portName 0/16, localAddress 16/16,
// localPortText 32/6, remoteAddress 38/16, remotePortText 54/6, running 60, mode 64,
// process 68, processId 72, next 76. Readers ignore the last four. A save writes
// running and processId as they are in memory, and 0 for process and next: our pidfd
// and pointer mean nothing to another process, and 0 is what the file then says.

inline constexpr std::size_t PortRecordSize = 80;
inline constexpr const char* PortTableFileName = "VCom.inf";
// Far beyond the 253 ports COM3 to COM255 need; a file larger than this is not read.
inline constexpr std::size_t PortTableMaxBytes = 1u << 20;

using PortRecord = std::array<unsigned char, PortRecordSize>;

[[nodiscard]] PortRecord EncodePortRecord(const VirtualPortEntry& entry);

// A record as an entry, not started, or none when a field breaks the format: a text
// that fills its field with no NUL, or a mode other than 1 and 2. *fault then names the
// field (its record number left 0 for the caller).
[[nodiscard]] std::unique_ptr<VirtualPortEntry> DecodePortRecord(const unsigned char* record,
                                                                 RecordFault* fault = nullptr);

// Asks the driver whether a stored port still exists.
using PortExistsCheck = std::function<bool(const std::string& portName)>;

// Reads the records of path into table, each inserted at the head (so the table holds
// them in reverse file order), with running 0. Records whose port the driver does not
// know are dropped silently; without a check of its own, the driver is asked once, for
// the listing of its whole bus, when the first record has been read. A record that breaks the
// format is left out, and so is a trailing piece shorter than a record; both are faults of the
// result, and a file with faults is kept aside before a save can replace it. A missing file leaves
// the table as it is, silently; anything but a regular file is not read (the result says so).
DataFileLoad LoadPortTable(PortTable& table, const std::string& path = PortTableFileName);
DataFileLoad LoadPortTable(PortTable& table, const std::string& path,
                           const PortExistsCheck& exists);

// Rewrites path with the table's records from head to tail, replacing the file
// atomically. False with *error ("VCom.inf: No space left on device") when it failed;
// the old file is then unchanged.
[[nodiscard]] bool SavePortTable(const PortTable& table,
                                 const std::string& path = PortTableFileName,
                                 std::string* error = nullptr);
