/*
 * Keeps device names in a singly linked list and moves it to and from a file of fixed-size
 * records. Loading and storing both put new entries at the head, and lookups walk from there, so
 * the entry added last wins when two share a MAC text. Loading adds to what the table already
 * holds; call Clear first to start afresh. Saving builds the whole file in memory and hands it
 * over in a single write.
 */
#include "devices/DeviceNameTable.h"

#include "core/AtomicFile.h"
#include "core/GbkText.h"

#include <cstring>

DeviceNameTable g_deviceNameTable;

namespace {

constexpr std::size_t NameOffset = 0;
constexpr std::size_t MacOffset = sizeof DeviceNameEntry::name;
// 16 bytes of name, 20 of MAC text and 4 more make 40; a changed field width stops the build
// instead of shifting the file layout.
static_assert(MacOffset + sizeof DeviceNameEntry::macText + 4 == DeviceNameRecordBytes);

// Copies text into a fixed field, NUL-padded; text must be shorter than the field.
template <std::size_t Width> void SetField(char (&field)[Width], std::string_view text)
{
    // Clearing first wipes the tail of a longer old name and leaves the NUL after the new one.
    std::memset(field, 0, Width);
    std::memcpy(field, text.data(), text.size());
}

} // namespace

DeviceNameTable::~DeviceNameTable()
{
    Clear();
}

void DeviceNameTable::Clear()
{
    while (m_head) {
        // The link must be read before its entry is deleted.
        DeviceNameEntry* next = m_head->next;
        delete m_head;
        m_head = next;
    }
}

DataFileLoad DeviceNameTable::LoadDeviceNames(const std::string& path)
{
    std::string bytes;
    DataFileLoad load = ReadDataFile(path, DeviceNameFileMaxBytes, bytes);
    if (load.read != FileRead::Read) {
        return load;
    }
    // Only whole records pass: 100 bytes give records at 0 and 40, and the last 20 are reported
    // below.
    for (std::size_t at = 0; at + DeviceNameRecordBytes <= bytes.size();
         at += DeviceNameRecordBytes) {
        auto* entry = new DeviceNameEntry;
        std::memcpy(entry->name, bytes.data() + at + NameOffset, sizeof entry->name);
        std::memcpy(entry->macText, bytes.data() + at + MacOffset, sizeof entry->macText);
        entry->next = m_head;
        m_head = entry;
    }
    if (const std::size_t rest = bytes.size() % DeviceNameRecordBytes; rest != 0) {
        load.faults.push_back({RecordFault::Kind::TrailingBytes, rest, nullptr});
    }
    // Comes after the fault is added, so that load already carries it.
    KeepIfDamaged(load, path, bytes);
    return load;
}

DeviceNameEntry* DeviceNameTable::Find(std::string_view macText) const
{
    for (DeviceNameEntry* e = m_head; e; e = e->next) {
        if (gbk::FieldText(e->macText, sizeof e->macText) == macText) {
            return e;
        }
    }
    return nullptr;
}

const DeviceNameEntry* DeviceNameTable::FindDeviceName(std::string_view macText) const
{
    return Find(macText);
}

void DeviceNameTable::StoreDeviceName(std::string_view macText, std::string_view name)
{
    // Cut before the search: an overlong MAC text is stored in its cut form, and looking for the
    // full text would miss that entry and add another on each call.
    const std::string_view mac = gbk::FitPrefix(macText, DeviceMacMaxBytes);
    DeviceNameEntry* entry = Find(mac);
    if (!entry) {
        entry = new DeviceNameEntry;
        SetField(entry->macText, mac);
        entry->next = m_head;
        m_head = entry;
    }
    SetField(entry->name, gbk::FitPrefix(name, DeviceNameMaxBytes));
}

std::string DeviceNameTable::Serialize() const
{
    std::string bytes;
    for (const DeviceNameEntry* e = m_head; e; e = e->next) {
        // Zeroed, so the four bytes after the MAC text are written as zeros.
        char record[DeviceNameRecordBytes] = {};
        std::memcpy(record + NameOffset, e->name, sizeof e->name);
        std::memcpy(record + MacOffset, e->macText, sizeof e->macText);
        bytes.append(record, sizeof record);
    }
    return bytes;
}

bool DeviceNameTable::SaveDeviceNames(const std::string& path, std::string* error) const
{
    return WriteFileAtomically(path, Serialize(), error);
}
