#pragma once

#include <utility>

// The busy cursor for as long as a blocking call runs on the window's thread (a device
// call holds the window for up to its timeout): set when the object is made, the cursor
// before it back when it goes, however the call ends.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs the call under the busy cursor and returns what it returns.
template <typename Call> auto WhileBusy(Call&& call)
{
    const BusyCursor busy;
    return std::forward<Call>(call)();
}
