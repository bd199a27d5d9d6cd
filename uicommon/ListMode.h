#pragma once

// Which list the main view shows; every command that acts on a row checks it.
enum ListModeValue : int
{
    DeviceListMode = 0,
    PortListMode = 1,
};

extern int ListMode;
