#include "platform/convsim/FactorySettings.h"

#include "devices/AddressText.h"

#include <cstring>

namespace convsim {

ConverterSettings FactorySettings(std::uint32_t ip, std::uint16_t localPort)
{
    ConverterSettings settings{};
    auto* bytes = reinterpret_cast<unsigned char*>(&settings);
    const auto fill = [bytes](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            bytes[i] = UntouchedPattern(i);
        }
    };
    fill(offsetof(ConverterSettings, gatewayText) + fields::AddressTextBytes,
         offsetof(ConverterSettings, workMode));
    fill(offsetof(ConverterSettings, untouched120), offsetof(ConverterSettings, baudRate));
    fill(offsetof(ConverterSettings, untouched376), offsetof(ConverterSettings, byteTimeoutMs));
    fill(offsetof(ConverterSettings, untouched400), sizeof settings);

    settings.dhcpOff = 1;
    fields::WriteAddressField(settings.ipText, ip);
    fields::WriteAddressField(settings.maskText, 0xFF000000);
    fields::WriteAddressField(settings.gatewayText, 0x7F000001);
    settings.workMode = WorkModeTcpServer;
    settings.localPort = localPort;
    fields::WriteAddressField(settings.remoteIpText, 0x7F000001);
    settings.remotePort = 5001;
    settings.tarvikMode = 0;
    settings.baudRate = 115200;
    settings.byteTimeoutMs = 10;
    settings.maxPacketLength = 1024;
    return settings;
}

} // namespace convsim
