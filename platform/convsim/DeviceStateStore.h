#pragma once

#include "platform/setting/setting.h"

#include <string>

namespace convsim {

// Each device's settings and password in its own file of the state directory,
// device-0001.state and so on: the magic "PLRNDEV1", the 600-byte settings block and
// the 17-byte password field. Files are written whole and atomically, readable by
// their owner only, in a directory only the owner may enter.
class DeviceStateStore
{
public:
    // An empty directory keeps nothing: Load finds nothing, Save succeeds.
    explicit DeviceStateStore(std::string directory);

    // Creates the directory (0700) when it does not exist yet.
    [[nodiscard]] bool Prepare(std::string* error);

    // *found is false when the device has no file yet. A file that is not exactly
    // what Save writes is an error: it is left alone for the user to look at.
    [[nodiscard]] bool Load(int index, ConverterSettings* settings, std::string* password,
                            bool* found, std::string* error) const;

    [[nodiscard]] bool Save(int index, const ConverterSettings& settings,
                            const std::string& password, std::string* error) const;

    [[nodiscard]] std::string PathOf(int index) const;

private:
    std::string m_directory;
};

} // namespace convsim
