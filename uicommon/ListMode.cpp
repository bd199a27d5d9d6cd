/*
 * Defines the shared list mode, which starts with the device list.
 */
#include "uicommon/ListMode.h"

int ListMode = DeviceListMode;
