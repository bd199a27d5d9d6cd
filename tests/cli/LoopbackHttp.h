#pragma once

#include <string>

// Sends request to 127.0.0.1:port and reads the answer until the server closes (or nothing
// comes for timeoutMs); the bytes read, empty when the connection failed.
[[nodiscard]] std::string LoopbackHttp(int port, const std::string& request, int timeoutMs = 60000);
