#pragma once

// The next connection waiting on a non-blocking listening socket, itself non-blocking
// and close-on-exec; -1 when none is left. A signal or a client that gave up while it
// waited (ECONNABORTED) does not end the round.
[[nodiscard]] int AcceptPending(int listener);
