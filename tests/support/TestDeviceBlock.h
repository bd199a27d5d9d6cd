#pragma once

#include "platform/setting/setting.h"

#include <cstring>

// A settings block as the tests' devices hold it: 127.0.1.1/8, a TCP server.
inline ConverterSettings TestDeviceBlock()
{
    ConverterSettings block{};
    std::strcpy(block.ipText, "127.0.1.1");
    std::strcpy(block.maskText, "255.0.0.0");
    std::strcpy(block.gatewayText, "127.0.0.1");
    std::strcpy(block.remoteIpText, "127.0.0.1");
    block.dhcpOff = 1;
    block.workMode = WorkModeTcpServer;
    block.localPort = 4001;
    block.remotePort = 5001;
    block.baudRate = 115200;
    block.byteTimeoutMs = 10;
    block.maxPacketLength = 1024;
    return block;
}
