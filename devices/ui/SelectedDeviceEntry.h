#pragma once

class DeviceHost;
struct DeviceEntry;

// The device a per-device command works on: the entry of the device table at the
// list's selected row. With the port list shown or no row selected, logs
// "请选择好要设置的设备" to the device log and answers nullptr.
[[nodiscard]] DeviceEntry* SelectedDeviceEntry(DeviceHost& host);
