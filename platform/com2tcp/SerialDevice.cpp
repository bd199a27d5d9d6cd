#include "platform/com2tcp/SerialDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>

namespace {

bool Fail(std::string* error, const std::string& path, const char* what, int err)
{
    if (error) {
        *error = "cannot open " + path + ": " + what + std::strerror(err);
    }
    return false;
}

} // namespace

bool SerialDevice::Open(const std::string& path, std::string* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Fail(error, path, "", errno);
    }
    UniqueFd device(fd);

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return Fail(error, path, errno == ENOTTY ? "not a serial device: " : "", errno);
    }
    // Raw bytes both ways: no echo, no CR/LF translation, no signal characters, no
    // flow-control characters, 8 data bits, modem lines ignored.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // Pending input is kept on purpose: what the application wrote before the bridge
    // came up is still delivered.
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return Fail(error, path, "cannot make it raw: ", errno);
    }
    m_fd = std::move(device);
    return true;
}
