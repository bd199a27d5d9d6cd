#pragma once

#include <string>

// The status monitor (the view's timer 1, OnStatusTimer) reads the processes from this
// directory, /proc unless a test points it at one that cannot be read.
void SetMonitorProcessDirectory(std::string directory);
