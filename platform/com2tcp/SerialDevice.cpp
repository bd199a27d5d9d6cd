#include "platform/com2tcp/SerialDevice.h"

#include "core/ErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>

bool SerialDevice::Open(const std::string& path, std::string* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return FailErrno(error, "cannot open " + path);
    }
    UniqueFd device(fd);

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return FailErrno(error,
                         "cannot open " + path + (errno == ENOTTY ? ": not a serial device" : ""));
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
        return FailErrno(error, "cannot open " + path + ": cannot make it raw");
    }
    m_fd = std::move(device);
    return true;
}
