#pragma once

// The busy cursor for as long as a device call runs (up to its timeout; the window still
// answers meanwhile, so it is the arrow with the hourglass): set when the object is made,
// the cursor before it back when it goes, however the call ends.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
