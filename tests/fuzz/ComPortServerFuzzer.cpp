// Whatever an RFC 2217 client sends the emulated device: no crash, each read's answers
// stay bounded, and the line's settings stay within what the line takes.
#include "core/ByteRing.h"
#include "platform/convsim/ComPortServer.h"
#include "protocols/telnet/TelnetCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in, std::size_t size)
{
    LineSettings line;
    line.baud = 115200;
    int purges = 0;
    convsim::ComPortServer server(
        line, "fuzz", [&] { ++purges; }, [] {});
    TelnetCodec codec;
    codec.AcceptRemote(TelnetCodec::OptionComPort, &server);
    ByteRing data(64);
    ByteRing replies(TelnetCodec::MaxAnswerSize * 2);
    const std::uint8_t offer[] = {TelnetCodec::Iac, TelnetCodec::Will, TelnetCodec::OptionComPort};
    (void)codec.Decode(offer, data, &replies);
    std::size_t pos = 0;
    while (pos < size) {
        data.Clear();
        replies.Clear();
        const std::size_t taken = codec.Decode({in + pos, size - pos}, data, &replies);
        if (taken == 0 && replies.Size() == 0 && data.Free() > 0) {
            std::abort(); // no progress with room everywhere: a stall
        }
        pos += taken;
        if (!convsim::ComPortServer::SupportedBaud(line.baud) || line.dataBits < 5 ||
            line.dataBits > 8 || line.stopBits < 1 || line.stopBits > 2) {
            std::abort();
        }
    }
    return 0;
}
