/*
 * Defines the two global records that other code reaches through extern declarations.
 */
#include "devices/DeviceRecords.h"

DeviceTable g_deviceTable{};
ConverterSettings g_converterSettings{};
