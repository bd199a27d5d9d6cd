#pragma once

#include "protocols/locks/DataDirectoryLock.h"

#include <QCoreApplication>

// The window's hold on its data directory, the folder it is started in: one window at a
// time keeps its files there, and pelrinctl leaves its port table alone meanwhile.
class DataDirectoryClaim
{
    Q_DECLARE_TR_FUNCTIONS(DataDirectoryClaim)

public:
    // Takes the directory's lock for the life of the object. While another program holds
    // it, says so in a message box and answers false: the window then ends without
    // reading or writing a file there. A lock that cannot be taken at all (a folder the
    // user may not write) is only warned about: the window works there as far as the
    // folder lets it.
    [[nodiscard]] bool Take();

private:
    DataDirectoryLock m_lock;
};
