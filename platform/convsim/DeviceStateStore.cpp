/*
 * Keeps the state of each device between runs, one fixed-size file per device index. Save joins
 * magic, settings and password field into one string, and Load takes the same layout apart after
 * checking it. Prepare has to succeed before the first Save, as Save does not create the
 * directory.
 */
#include "platform/convsim/DeviceStateStore.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "protocols/device/DeviceProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace convsim {

namespace {

constexpr char FileMagic[8] = {'P', 'L', 'R', 'N', 'D', 'E', 'V', '1'};
// 8 + 600 + 17 = 625 bytes. The settings are stored as the struct lies in memory, so a change to
// the layout of ConverterSettings changes the file format, and one that keeps the size would pass
// the checks in Load.
constexpr std::size_t FileSize =
    sizeof FileMagic + sizeof(ConverterSettings) + devproto::PasswordFieldSize;

} // namespace

DeviceStateStore::DeviceStateStore(std::string directory) : m_directory(std::move(directory)) {}

bool DeviceStateStore::Prepare(std::string* error)
{
    if (m_directory.empty()) {
        return true;
    }
    // Only the last path component is created; a missing parent is an error. An existing directory
    // keeps its mode.
    if (mkdir(m_directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return FailErrno(error, m_directory);
    }
    struct stat st
    {
    };
    // EEXIST is also what mkdir reports for a plain file of that name, hence this second look.
    // stat follows a symbolic link to a directory.
    if (stat(m_directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = m_directory + ": not a directory";
        return false;
    }
    return true;
}

// File numbers start at 1: index 0 gives device-0001.state, and index 9999 gives
// device-10000.state, as %04d is a minimum width.
std::string DeviceStateStore::PathOf(int index) const
{
    char name[32];
    std::snprintf(name, sizeof name, "device-%04d.state", index + 1);
    return m_directory + "/" + name;
}

bool DeviceStateStore::Load(int index, ConverterSettings* settings, std::string* password,
                            bool* found, std::string* error) const
{
    *found = false;
    if (m_directory.empty()) {
        return true;
    }
    const std::string path = PathOf(index);
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) {
        // No file is the normal first start. The settings and password stay as the caller filled
        // them, which is how the factory values remain in force. errno must still be the one from
        // the failed read.
        if (errno == ENOENT) {
            error->clear();
            return true;
        }
        return false;
    }
    if (bytes.size() != FileSize || std::memcmp(bytes.data(), FileMagic, sizeof FileMagic) != 0) {
        *error = path + ": not a device state file (size " + std::to_string(bytes.size()) +
                 ", expected " + std::to_string(FileSize) + "); move it away to start afresh";
        return false;
    }
    const std::string_view field(bytes.data() + sizeof FileMagic + sizeof(ConverterSettings),
                                 devproto::PasswordFieldSize);
    // Checked before the settings are copied, so a damaged password leaves the caller's settings
    // untouched.
    if (!devproto::ReadPasswordField(field, password)) {
        *error = path + ": damaged password field; move the file away to start afresh";
        return false;
    }
    std::memcpy(settings, bytes.data() + sizeof FileMagic, sizeof *settings);
    *found = true;
    return true;
}

bool DeviceStateStore::Save(int index, const ConverterSettings& settings,
                            const std::string& password, std::string* error) const
{
    if (m_directory.empty()) {
        return true;
    }
    std::string bytes(FileMagic, sizeof FileMagic);
    bytes.append(reinterpret_cast<const char*>(&settings), sizeof settings);
    bytes += devproto::MakePasswordField(password);
    const bool saved = WritePrivateFileAtomically(PathOf(index), bytes, error);
    std::memset(bytes.data(), 0, bytes.size());
    return saved;
}

} // namespace convsim
