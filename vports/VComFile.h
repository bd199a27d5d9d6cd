#pragma once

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

using PortRecord = std::array<unsigned char, PortRecordSize>;

[[nodiscard]] PortRecord EncodePortRecord(const VirtualPortEntry& entry);

// A record as an entry, not started. Each text is taken up to its NUL or its width,
// and cut (without splitting a GBK character) to leave room for a NUL, so every text
// of a loaded entry is NUL-terminated.
[[nodiscard]] std::unique_ptr<VirtualPortEntry> DecodePortRecord(const unsigned char* record);

// Asks the driver whether a stored port still exists.
using PortExistsCheck = std::function<bool(const std::string& portName)>;

// Reads the records of path into table, each inserted at the head (so the table holds
// them in reverse file order), with running 0. Records whose port the driver does not
// know are dropped; a trailing piece shorter than a record is ignored. A file that
// cannot be opened leaves the table as it is, silently.
void LoadPortTable(PortTable& table, const std::string& path = PortTableFileName);
void LoadPortTable(PortTable& table, const std::string& path, const PortExistsCheck& exists);

// Rewrites path with the table's records from head to tail, replacing the file
// atomically. False with *error ("VCom.inf: No space left on device") when it failed;
// the old file is then unchanged.
[[nodiscard]] bool SavePortTable(const PortTable& table,
                                 const std::string& path = PortTableFileName,
                                 std::string* error = nullptr);
