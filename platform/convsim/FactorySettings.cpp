#include "platform/convsim/FactorySettings.h"

#include "core/Ipv4Text.h"

#include <cstring>
#include <string>

namespace convsim {
namespace {

// The address's dotted text and its NUL at the start of the field; the rest stays.
template <std::size_t Width> void WriteAddress(char (&field)[Width], std::uint32_t address)
{
    const std::string text = netaddr::FormatIpv4(address);
    static_assert(Width >= GatewayTextBytes, "an address text needs 16 bytes");
    std::memcpy(field, text.c_str(), text.size() + 1);
}

} // namespace

ConverterSettings FactorySettings(std::uint32_t ip, std::uint16_t localPort)
{
    ConverterSettings settings{};
    auto* bytes = reinterpret_cast<unsigned char*>(&settings);
    const auto fill = [bytes](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            bytes[i] = UntouchedPattern(i);
        }
    };
    // The gateway field is split: its first 16 bytes stay zero for the text and the filler starts
    // right behind them. The pattern for offset 400 is 0x80 | (14800 & 0x7F) = 0xD0.
    fill(offsetof(ConverterSettings, gatewayText) + GatewayTextBytes,
         offsetof(ConverterSettings, workMode));
    fill(offsetof(ConverterSettings, untouched120), offsetof(ConverterSettings, baudRate));
    fill(offsetof(ConverterSettings, untouched376), offsetof(ConverterSettings, byteTimeoutMs));
    fill(offsetof(ConverterSettings, untouched400), sizeof settings);

    settings.dhcpOff = 1;
    WriteAddress(settings.ipText, ip);
    WriteAddress(settings.maskText, 0xFF000000);
    WriteAddress(settings.gatewayText, 0x7F000001);
    settings.workMode = WorkModeTcpServer;
    settings.localPort = localPort;
    WriteAddress(settings.remoteIpText, 0x7F000001);
    settings.remotePort = 5001;
    settings.tarvikMode = 0;
    settings.baudRate = 115200;
    settings.byteTimeoutMs = 10;
    settings.maxPacketLength = 1024;
    return settings;
}

} // namespace convsim
