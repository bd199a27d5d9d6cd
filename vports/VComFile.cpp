#include "vports/VComFile.h"

#include "core/AtomicFile.h"
#include "core/ByteOrder.h"
#include "core/GbkText.h"
#include "vports/VirtualPairDriver.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t RunningAt = 60;
constexpr std::size_t ModeAt = 64;
constexpr std::size_t ProcessAt = 68;
constexpr std::size_t ProcessIdAt = 72;
constexpr std::size_t NextAt = 76;

template <std::size_t Width>
void PutText(PortRecord& record, std::size_t at, const char (&field)[Width])
{
    std::memcpy(record.data() + at, field, Width);
}

template <std::size_t Width>
void GetText(const unsigned char* record, std::size_t at, char (&field)[Width])
{
    const std::string_view text = gbk::FitPrefix(
        gbk::FieldText(reinterpret_cast<const char*>(record + at), Width), Width - 1);
    std::memset(field, 0, Width);
    std::memcpy(field, text.data(), text.size());
}

// Reads exactly one record; false at the end of the file or on a trailing piece.
bool ReadRecord(int fd, PortRecord& record)
{
    std::size_t have = 0;
    while (have < record.size()) {
        const ssize_t n = read(fd, record.data() + have, record.size() - have);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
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

std::unique_ptr<VirtualPortEntry> DecodePortRecord(const unsigned char* record)
{
    auto entry = std::make_unique<VirtualPortEntry>();
    GetText(record, 0, entry->portName);
    GetText(record, 16, entry->localAddress);
    GetText(record, 32, entry->localPortText);
    GetText(record, 38, entry->remoteAddress);
    GetText(record, 54, entry->remotePortText);
    entry->mode = static_cast<std::int32_t>(ReadLe32(record + ModeAt));
    entry->running = 0;
    return entry;
}

void LoadPortTable(PortTable& table, const std::string& path)
{
    LoadPortTable(table, path, [](const std::string& name) { return VirtualPortExists(name); });
}

void LoadPortTable(PortTable& table, const std::string& path, const PortExistsCheck& exists)
{
    // O_NONBLOCK so a FIFO in the file's place cannot hang the program at start.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    PortRecord record;
    while (ReadRecord(fd, record)) {
        auto entry = DecodePortRecord(record.data());
        if (exists(entry->portName)) {
            table.InsertPortEntry(std::move(entry));
        }
    }
    close(fd);
}

bool SavePortTable(const PortTable& table, const std::string& path, std::string* error)
{
    std::string bytes;
    for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
        const PortRecord record = EncodePortRecord(*e);
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return WriteFileAtomically(path, bytes, error);
}
