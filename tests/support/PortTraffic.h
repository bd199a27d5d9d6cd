#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

// What applications do on their ports' ends (non-blocking descriptors with an echo
// behind them): for the scale benchmark and test.

// One byte out and the same byte back, count times or until the time given; the times in
// microseconds, sorted. Empty when a byte came back wrong or not within a minute.
std::vector<double> RoundTrips(
    int fd, int count,
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

struct StreamResult
{
    std::size_t bytes = 0; // echoed back (within the timed run), all ports together
    bool intact = true;    // every byte came back equal and in order
    bool drained = true;   // every byte sent came back after the run
};

// Each port streams its own pattern with at most window bytes on the way, on a few
// threads, while during() runs on the calling thread; then sending stops and every byte
// still on the way is awaited.
StreamResult Stream(const std::vector<int>& fds, std::size_t window,
                    const std::function<void()>& during);

// The same until each port has sent bytesPerPort and every byte of it has come back.
StreamResult StreamBytes(const std::vector<int>& fds, std::size_t window, std::size_t bytesPerPort);

// The median and 99th percentile of sorted samples (0 for none).
double Median(const std::vector<double>& sorted);
double P99(const std::vector<double>& sorted);
