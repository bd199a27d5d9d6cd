#pragma once

#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

class UniqueFd;

// Descriptor passing over UNIX sockets.

// One message on a UNIX datagram or seqpacket socket, or the next bytes of a stream
// socket, with one descriptor attached (SCM_RIGHTS) unless fd is -1; to the socket's
// peer, or to *to when given.
[[nodiscard]] bool SendWithDescriptor(int socket, std::string_view message, int fd,
                                      const sockaddr_un* to = nullptr, socklen_t toLength = 0);

// One message and the descriptor it carries (close-on-exec; fd stays empty when none
// came). Returns the message's length, 0 at the peer's hangup, -1 on error (errno).
ssize_t ReceiveWithDescriptor(int socket, std::string& message, UniqueFd& fd);
