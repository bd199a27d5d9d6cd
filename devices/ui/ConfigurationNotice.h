#pragma once

class LogChannel;

// Tells each problem of the device configuration (devconfig) in the device log, once: a
// search says them, later searches repeat them only when they changed.
void TellConfigurationOnce(LogChannel& log);
