// One byte's round trip and the throughput through a virtual pair, side by side with a
// socat pty pair on the same path: application -> A -> relay -> B -> echo -> B -> relay
// -> A -> application. Run from build/bin: bench_vspd_pair [megabytes].
#include "core/ProgramLocator.h"
#include "platform/vspd/vspdctl.h"
#include "tests/support/ProcessCpu.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Puts two relays through the same measurement one after the other and prints a row for each. A
// relay is started, its two device paths are opened, and an echo thread serves the far end while
// the main thread drives the near end through three phases: single bytes, 4 KiB blocks in
// lockstep, then full duplex. The two threads share just the atomic stop flag; the data passes
// through the relay itself. A relay is stopped and reaped before the next one starts, so they do
// not compete for the machine.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Relay
{
    // Stays -1 until a spawn fills it in; Stop acts on positive values and puts -1 back, so
    // stopping twice is harmless.
    pid_t pid = -1;
    std::string a; // the application's end
    std::string b; // the echo's end
};

// Starts a program with one of its output streams on a pipe, reads it until every
// needle has been seen on some line, and returns those lines.
bool SpawnAndRead(const std::vector<std::string>& argv, int streamFd,
                  const std::vector<std::string>& needles, pid_t& pid,
                  std::vector<std::string>& lines)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not inherit close-on-exec, so the child keeps this one stream while both
    // original pipe ends close at its exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], streamFd);
    // posix_spawn wants mutable char pointers, so they point into this copy, which must stay
    // unchanged until the call returns.
    std::vector<std::string> args(argv);
    std::vector<char*> pointers;
    for (auto& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that exits early gives end of file below instead
    // of a wait for the full deadline.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    // Holds an unfinished line between reads: "rea" followed by "dy\n" is matched once, as
    // "ready".
    std::string pending;
    std::size_t found = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (found < needles.size() && Clock::now() < deadline) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 1000) <= 0) {
            continue;
        }
        char buffer[1024];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            // Needles are matched in order and at most one per line, so passing the same needle
            // twice demands two separate lines. The bound matters because one read can bring more
            // lines after the last match.
            if (found < needles.size() && line.find(needles[found]) != std::string::npos) {
                lines.push_back(line);
                ++found;
            }
        }
    }
    close(fds[0]);
    // On false the child may still be running with pid set; the caller has to pass it to Stop.
    return found == needles.size();
}

bool StartOurs(const std::string& dir, Relay& relay)
{
    // Both variables must be set before the spawn, since the child gets the environment as it is
    // at that moment.
    setenv("VCOM_DIR", (dir + "/vcom").c_str(), 1);
    setenv("VSPD_STATE_DIR", (dir + "/state").c_str(), 1);
    std::vector<std::string> lines;
    if (!SpawnAndRead({locate::Program("vspbusd")}, STDOUT_FILENO, {"ready"}, relay.pid, lines) ||
        !CreatePair("COM5", "CON5")) {
        return false;
    }
    relay.a = dir + "/vcom/COM5";
    relay.b = dir + "/vcom/CON5";
    return true;
}

// The log goes to stderr, where each pty is announced on its own line; the first becomes the
// application's end, the second the echo's.
bool StartSocat(Relay& relay)
{
    std::vector<std::string> lines;
    if (!SpawnAndRead({"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"},
                      STDERR_FILENO, {"PTY is ", "PTY is "}, relay.pid, lines)) {
        return false;
    }
    // 7 is the length of "PTY is ", so a line ending in "PTY is /dev/pts/4" yields "/dev/pts/4".
    relay.a = lines[0].substr(lines[0].find("PTY is ") + 7);
    relay.b = lines[1].substr(lines[1].find("PTY is ") + 7);
    return true;
}

void Stop(Relay& relay)
{
    if (relay.pid > 0) {
        kill(relay.pid, SIGTERM);
        // Waits without a time limit, so the process has really gone when this returns.
        waitpid(relay.pid, nullptr, 0);
        relay.pid = -1;
    }
}

// Sends back whatever arrives at fd until stop is set; never blocks in a write.
void Echo(int fd, const std::atomic<bool>& stop)
{
    std::vector<char> buffer(65536);
    // Bytes from head up to tail are still to be sent back. After reading 100 and writing 60, head
    // is 60 and tail 100, and the next write starts at the 61st byte.
    std::size_t head = 0, tail = 0;
    while (!stop.load()) {
        pollfd pfd{fd, 0, 0};
        // A full buffer stops the reading, which holds the sender back instead of dropping bytes.
        if (tail < buffer.size()) {
            pfd.events |= POLLIN;
        }
        if (head < tail) {
            pfd.events |= POLLOUT;
        }
        // The 50 ms limit bounds how long an idle thread takes to notice stop.
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        if (pfd.revents & POLLIN) {
            const ssize_t n = read(fd, buffer.data() + tail, buffer.size() - tail);
            tail += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        // Tried straight after a read without waiting for POLLOUT, which spares a poll per round
        // trip; a refused write leaves head where it was.
        if (head < tail) {
            const ssize_t n = write(fd, buffer.data() + head, tail - head);
            head += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (head == tail) {
                head = tail = 0;
            }
        }
    }
}

struct Figures
{
    double medianUs = 0;
    double p99Us = 0;
    double megabytesPerSecond = 0;
    double lockstepMegabytesPerSecond = 0;
    double cpuMsPerMegabyte = 0;
    bool complete = false;
};

Figures Measure(const Relay& relay, std::size_t megabytes)
{
    Figures figures;
    const int a = open(relay.a.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int b = open(relay.b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (a < 0 || b < 0) {
        std::fprintf(stderr, "cannot open %s / %s: %s\n", relay.a.c_str(), relay.b.c_str(),
                     std::strerror(errno));
        return figures;
    }
    std::atomic<bool> stop{false};
    std::thread echo(Echo, b, std::cref(stop));

    // Latency: one byte out, the same byte back, many times.
    std::vector<double> samples;
    for (int i = 0; i < 3000; ++i) {
        // The value changes with each sample and wraps after 256, so a byte left from the previous
        // trip is not taken for the answer.
        const char out = static_cast<char>(i);
        const auto start = Clock::now();
        if (write(a, &out, 1) != 1) {
            break;
        }
        char in = 0;
        pollfd pfd{a, POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0 || read(a, &in, 1) != 1 || in != out) {
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        // With all 3000 samples these are the sorted entries 1500 and 2970.
        figures.medianUs = samples[samples.size() / 2];
        figures.p99Us = samples[samples.size() * 99 / 100];
    }

    const std::size_t total = megabytes * 1024 * 1024;
    std::string data(total, '\0');
    // The fixed seed gives both relays identical data.
    std::mt19937 random(1);
    for (auto& c : data) {
        c = static_cast<char>(random());
    }
    std::vector<char> buffer(65536);
    // Lockstep: 4 KiB out, the same 4 KiB back, so a relay that blocks in its writes
    // (socat) is measured too.
    {
        const std::size_t chunk = 4096;
        const auto begin = Clock::now();
        std::size_t moved = 0;
        while (moved < total && Clock::now() < begin + std::chrono::seconds(20)) {
            std::size_t out = 0, back = 0;
            // The next block waits until this one is back, so at most 4096 bytes are on the way.
            // The total is a whole number of blocks (256 per MiB), which keeps the writes inside
            // data.
            while (back < chunk && Clock::now() < begin + std::chrono::seconds(20)) {
                pollfd pfd{a, static_cast<short>(POLLIN | (out < chunk ? POLLOUT : 0)), 0};
                if (poll(&pfd, 1, 1000) <= 0) {
                    continue;
                }
                if ((pfd.revents & POLLOUT) && out < chunk) {
                    const ssize_t n = write(a, data.data() + moved + out, chunk - out);
                    out += n > 0 ? static_cast<std::size_t>(n) : 0;
                }
                if (pfd.revents & POLLIN) {
                    const ssize_t n = read(a, buffer.data(), chunk - back);
                    back += n > 0 ? static_cast<std::size_t>(n) : 0;
                }
            }
            moved += back;
        }
        figures.lockstepMegabytesPerSecond =
            static_cast<double>(moved) / (1024.0 * 1024.0) /
            std::chrono::duration<double>(Clock::now() - begin).count();
    }

    // Full duplex: write as fast as the path takes it while reading the echo back.
    std::size_t sent = 0, received = 0;
    bool equal = true;
    // Taken here so that start-up and the earlier phases are left out of the CPU figure.
    const double cpuBefore = CpuMs({relay.pid});
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(20);
    while (received < total && Clock::now() < deadline) {
        // POLLOUT is dropped once everything is sent; otherwise a writable port would wake poll at
        // once, again and again, while the last echoes are awaited.
        pollfd pfd{a, static_cast<short>(POLLIN | (sent < total ? POLLOUT : 0)), 0};
        if (poll(&pfd, 1, 1000) <= 0) {
            continue;
        }
        if ((pfd.revents & POLLOUT) && sent < total) {
            const ssize_t n =
                write(a, data.data() + sent, std::min<std::size_t>(total - sent, 65536));
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if (pfd.revents & POLLIN) {
            const ssize_t n = read(a, buffer.data(), buffer.size());
            if (n > 0) {
                // Compared at the offset already received, so a lost, repeated or reordered byte
                // shows up as well as a changed one.
                equal = equal && std::memcmp(buffer.data(), data.data() + received,
                                             static_cast<std::size_t>(n)) == 0;
                received += static_cast<std::size_t>(n);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.complete = received == total && equal;
    figures.megabytesPerSecond = static_cast<double>(received) / (1024.0 * 1024.0) / seconds;
    // The divisor is at least 1 MiB, so a relay that returned nothing does not cause a division by
    // zero.
    figures.cpuMsPerMegabyte = (CpuMs({relay.pid}) - cpuBefore) /
                               std::max(1.0, static_cast<double>(received) / (1024.0 * 1024.0));

    stop.store(true);
    // The thread still uses b, so it must have finished before b is closed.
    echo.join();
    close(a);
    close(b);
    return figures;
}

void Print(const char* name, const Figures& f)
{
    std::printf("%-8s  %10.1f  %10.1f  %12.1f  %12.1f  %12.2f  %s\n", name, f.medianUs, f.p99Us,
                f.megabytesPerSecond, f.lockstepMegabytesPerSecond, f.cpuMsPerMegabyte,
                f.complete ? "all bytes equal, in order" : "INCOMPLETE OR CORRUPTED");
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 32;
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/bench-vspd-XXXXXX";
    if (!mkdtemp(pattern)) {
        return 1;
    }
    const std::string dir = pattern;
    std::printf("round trip of 1 byte (3000 samples), then %zu MiB echoed back\n", megabytes);
    std::printf("%-8s  %10s  %10s  %12s  %12s  %12s\n", "relay", "median us", "p99 us",
                "duplex MiB/s", "4KiB MiB/s", "CPU ms/MiB");

    Relay ours;
    if (StartOurs(dir, ours)) {
        Print("vspbusd", Measure(ours, megabytes));
    } else {
        std::printf("vspbusd   could not be started: %s\n", VspdLastErrorMessage());
    }
    // Also runs after a failed start, because the daemon may be up even though the pair was not
    // created.
    Stop(ours);

    Relay socat;
    if (StartSocat(socat)) {
        Print("socat", Measure(socat, megabytes));
    } else {
        std::printf("socat     could not be started\n");
    }
    Stop(socat);
    std::filesystem::remove_all(dir);
    return 0;
}
