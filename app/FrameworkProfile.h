#pragma once

#include <QString>
#include <QStringList>

// The framework's own values in the per-user settings store: the recent-file list and
// the print-preview page count. Read at start-up and written back at exit; the system
// keeps nothing of its own there.
class FrameworkProfile
{
public:
    static constexpr const char* Organization = "Local AppWizard-Generated Applications";
    static constexpr const char* Application = "PELRIN";

    void Load(int recentFileCount);
    void Save() const;

private:
    QStringList m_recentFiles;
    int m_previewPages = 0;
};
