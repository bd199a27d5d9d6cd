#include "platform/vsbsetup/Headline.h"

namespace vsbsetup {

const char* Headline(bool ok, pelrin::Language language)
{
    if (language == pelrin::Language::English) {
        return ok ? "The virtual serial port driver is installed"
                  : "The virtual serial port driver could not be installed";
    }
    return ok ? "虚拟串口驱动安装成功" : "虚拟串口驱动安装失败";
}

} // namespace vsbsetup
