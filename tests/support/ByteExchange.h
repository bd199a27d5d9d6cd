#pragma once

#include <cstdint>
#include <vector>

// Random bytes of which about a quarter are 0xFF, the telnet escape byte.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed);

// Writes all of out to a non-blocking descriptor while reading from it at the same
// time, until expected bytes have come back, the descriptor ends, or timeoutMs passes.
// Returns what was read.
std::vector<std::uint8_t> Exchange(int fd, const std::vector<std::uint8_t>& out,
                                   std::size_t expected, int timeoutMs);

// Two descriptors: writes out to writeFd while reading readFd.
std::vector<std::uint8_t> Exchange(int writeFd, int readFd, const std::vector<std::uint8_t>& out,
                                   std::size_t expected, int timeoutMs);

// Reads from a non-blocking descriptor until count bytes have come or timeoutMs passes.
std::vector<std::uint8_t> ReadFor(int fd, std::size_t count, int timeoutMs);

// Reads from a non-blocking descriptor, a byte at a time (nothing after it is taken),
// until what came ends with tail; all that was read, or nothing when the descriptor ends
// or timeoutMs passes first.
std::vector<std::uint8_t> ReadThrough(int fd, const std::vector<std::uint8_t>& tail, int timeoutMs);

// A listening TCP socket on 127.0.0.1 on a port the kernel chose (put in port); -1 on failure.
int ListenOnLoopback(int& port);

// Writes all bytes to a descriptor (blocking or not) within timeoutMs; false otherwise.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes, int timeoutMs);
