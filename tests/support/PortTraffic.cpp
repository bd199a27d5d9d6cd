/*
 * Sends known bytes through echoing ports and checks what returns: RoundTrips times single bytes,
 * while Stream and StreamBytes both go through StreamPorts, which loads many ports at once.
 * StreamPorts deals the ports out to at most four threads, each in Run, a poll loop that calls
 * Receive and Send for its own ports. No two threads share a PortStream, and the totals are read
 * after the join. Until then the calling thread tells them just one thing, through the stop flag.
 */
#include "tests/support/PortTraffic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t PatternBytes = 64 * 1024;
constexpr std::size_t StreamThreads = 4;
constexpr int StallMs = 60000; // generous: a loaded machine may pause a relay for seconds

const std::array<unsigned char, PatternBytes>& Pattern()
{
    // Built on first use from a fixed seed, so every run sends the same bytes. C++ makes this
    // initialisation safe when several stream threads get here first together.
    static const auto pattern = [] {
        std::array<unsigned char, PatternBytes> bytes{};
        std::mt19937 random(7);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        return bytes;
    }();
    return pattern;
}

// One port's stream: port p sends the pattern from offset p * 4099, so no two ports
// send the same bytes and a crossed wire shows.
struct PortStream
{
    int fd = -1;
    std::size_t start = 0;
    // The difference is what is on the way. Byte k of the stream is Pattern()[(start + k) %
    // PatternBytes], in both directions.
    std::size_t sent = 0, received = 0;
    // The value of received when this port's thread saw the stop.
    std::size_t receivedInTime = 0;
    std::size_t limit = SIZE_MAX; // sending ends here (or when told to stop)
    bool intact = true;
};

// Writes until the window is full, the limit is reached or the descriptor takes no more; the last
// needs a non-blocking descriptor, or the thread would hang here and neglect its other ports.
void Send(PortStream& s, std::size_t window)
{
    while (s.sent - s.received < window && s.sent < s.limit) {
        const std::size_t at = (s.start + s.sent) % PatternBytes;
        // Bounded by the room in the window, the end of the pattern and the limit. With start 0,
        // 65000 bytes sent and all of them back, a 4096 window first writes 536 bytes, then goes
        // on from the pattern's beginning.
        const std::size_t n =
            std::min({window - (s.sent - s.received), PatternBytes - at, s.limit - s.sent});
        const ssize_t w = write(s.fd, Pattern().data() + at, n);
        if (w <= 0) {
            return;
        }
        s.sent += static_cast<std::size_t>(w);
    }
}

// Reads until nothing is left and checks each byte against its place in the stream, so a lost or
// doubled byte shifts what follows against the pattern.
void Receive(PortStream& s)
{
    unsigned char buffer[16384];
    for (;;) {
        const ssize_t r = read(s.fd, buffer, sizeof buffer);
        if (r <= 0) {
            return;
        }
        for (ssize_t i = 0; i < r; ++i) {
            s.intact =
                s.intact &&
                buffer[i] ==
                    Pattern()[(s.start + s.received + static_cast<std::size_t>(i)) % PatternBytes];
        }
        s.received += static_cast<std::size_t>(r);
    }
}

// Streams the ports until stop or each port's limit, then waits for what is on the way;
// false on a stall.
bool Run(std::vector<PortStream*> ports, std::size_t window, const std::atomic<bool>& stop)
{
    std::vector<pollfd> fds(ports.size());
    bool sending = true;
    auto lastProgress = Clock::now();
    for (;;) {
        if (sending && stop.load()) {
            sending = false;
            for (PortStream* s : ports) {
                // Taken before the wait for the rest, so that late bytes do not count towards the
                // timed run.
                s->receivedInTime = s->received;
            }
        }
        bool waiting = false;
        bool unsent = false;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const PortStream& s = *ports[i];
            // POLLOUT is asked for only when Send could write; otherwise a writable port with a
            // full window would keep poll from ever waiting.
            const bool canSend = sending && s.sent - s.received < window && s.sent < s.limit;
            waiting = waiting || s.received < s.sent;
            unsent = unsent || s.sent < s.limit;
            fds[i] = {s.fd, static_cast<short>(POLLIN | (canSend ? POLLOUT : 0)), 0};
        }
        // Finished when no more will be sent, by the stop or because every port is at its limit,
        // and nothing is on the way.
        if ((!sending || !unsent) && !waiting) {
            return true;
        }
        // The short timeout lets a quiet loop notice the stop flag and check for a stall.
        const int ready = poll(fds.data(), fds.size(), 100);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            if (Clock::now() - lastProgress > std::chrono::milliseconds(StallMs)) {
                return false;
            }
            continue;
        }
        lastProgress = Clock::now();
        for (std::size_t i = 0; i < ports.size(); ++i) {
            // Receiving first makes room in the window for the Send that follows.
            if (fds[i].revents & POLLIN) {
                Receive(*ports[i]);
            }
            if (sending && (fds[i].revents & POLLOUT)) {
                Send(*ports[i], window);
            }
        }
    }
}

} // namespace

std::vector<double> RoundTrips(int fd, int count, Clock::time_point until)
{
    std::vector<double> times;
    for (int i = 0; i < count && Clock::now() < until; ++i) {
        // The byte changes with each trip, so a leftover answer to the one before is not taken for
        // this one's.
        const auto out = static_cast<unsigned char>(i);
        const auto start = Clock::now();
        if (write(fd, &out, 1) != 1) {
            return {};
        }
        unsigned char in = 0;
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, StallMs) <= 0 || read(fd, &in, 1) != 1 || in != out) {
            return {};
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Median and P99 pick by position and need this order.
    std::sort(times.begin(), times.end());
    return times;
}

namespace {

// Streams every port on a few threads: until during() has returned, or without one until
// each port has sent bytesPerPort; then waits for every byte still on the way.
StreamResult StreamPorts(const std::vector<int>& fds, std::size_t window, std::size_t bytesPerPort,
                         const std::function<void()>* during)
{
    // Sized once and never grown, as shares keeps pointers to the elements.
    std::vector<PortStream> ports(fds.size());
    std::vector<std::vector<PortStream*>> shares(std::min(StreamThreads, fds.size()));
    for (std::size_t i = 0; i < fds.size(); ++i) {
        ports[i].fd = fds[i];
        ports[i].start = i * 4099;
        ports[i].limit = bytesPerPort;
        // Six ports on four threads give the shares 0 and 4, 1 and 5, 2, 3.
        shares[i % shares.size()].push_back(&ports[i]);
    }
    std::atomic<bool> stop{false};
    // Not vector<bool>, which packs its flags together: threads writing neighbouring ones would
    // race.
    std::vector<char> drained(shares.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < shares.size(); ++t) {
        threads.emplace_back([&, t] { drained[t] = Run(shares[t], window, stop) ? 1 : 0; });
    }
    if (during) {
        (*during)();
        stop.store(true);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    StreamResult result;
    for (const auto& s : ports) {
        // Without during nothing sets receivedInTime, so all that came back counts.
        result.bytes += during ? s.receivedInTime : s.received;
        result.intact = result.intact && s.intact;
    }
    result.drained = std::all_of(drained.begin(), drained.end(), [](char d) { return d != 0; });
    return result;
}

} // namespace

StreamResult Stream(const std::vector<int>& fds, std::size_t window,
                    const std::function<void()>& during)
{
    // The caller's work runs even with no port to stream.
    if (fds.empty()) {
        during();
        return {};
    }
    return StreamPorts(fds, window, SIZE_MAX, &during);
}

StreamResult StreamBytes(const std::vector<int>& fds, std::size_t window, std::size_t bytesPerPort)
{
    return fds.empty() ? StreamResult{} : StreamPorts(fds, window, bytesPerPort, nullptr);
}

double Median(const std::vector<double>& sorted)
{
    // For an even count this is the upper of the two middle samples: index 2 of 4.
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

double P99(const std::vector<double>& sorted)
{
    // Rounded down, so it stays inside: index 198 of 200 samples, and 49, the largest, of 50.
    return sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
}
