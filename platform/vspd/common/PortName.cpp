#include "platform/vspd/common/PortName.h"

namespace vspd {

bool IsValidPortName(std::string_view name)
{
    return VspdIsValidPortName(name.data(), name.size()) != 0;
}

} // namespace vspd
