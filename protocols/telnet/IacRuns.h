#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Where copying data with IAC IAC undone stopped.
struct Undoubled
{
    std::size_t read = 0;
    std::size_t written = 0;
    bool afterIac = false; // read ends after an IAC: a doubled one or a command comes next
};

// The two loops that carry TelnetCodec's data, in one implementation. Every implementation
// gives the same bytes and stops at the same place; they differ only in speed.
struct IacRuns
{
    // Copies in to out with every 0xFF doubled; out has room for twice in, and what lies in
    // that room past the bytes written is left undefined. Returns the bytes written.
    std::size_t (*doubled)(std::span<const std::uint8_t> in, std::uint8_t* out);

    // Copies the data at the start of in to out, which has room for all of in (left
    // undefined past the bytes written), with IAC IAC undone; stops at a command (after its
    // IAC) or at the end of in.
    Undoubled (*undoubled)(std::span<const std::uint8_t> in, std::uint8_t* out);
};

// A machine word at a time, on any CPU.
const IacRuns& PortableIacRuns();

// With SSSE3's byte shuffle, 16 bytes a step when doubling and 64 when undoubling; null
// where the CPU has no SSSE3 and POPCNT or the build is not for x86-64.
const IacRuns* Ssse3IacRuns();

// The fastest of them that this CPU runs.
const IacRuns& FastestIacRuns();
