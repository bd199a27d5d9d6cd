#pragma once

#include "uicommon/MessageBox.h"

#include <QList>
#include <QString>
#include <string>

class CMainFrame;
class CPELRINApp;
class ListCtrl;
class TempDir;
struct VirtualPortEntry;

// The real main window in a data directory of its own, message boxes recorded, for the
// port tests. Ports are made the way the dialog makes them: a driver pair and an entry.
class PortWindowFixture
{
public:
    // Builds the window; chdir into a fresh data directory first, which also holds the
    // state directory (XDG_STATE_HOME: the bridges' log files).
    [[nodiscard]] bool Start();
    // Ends every bridge, deletes every pair of the table, empties it, forgets the boxes.
    void Reset();
    void Finish();

    CMainFrame* Frame() const;
    ListCtrl* List() const;
    CPELRINApp* App() const { return m_app; }
    const TempDir& Dir() const { return *m_dir; }

    // A port at the head of the table, with its pair; server mode when host is empty.
    VirtualPortEntry* AddPort(const std::string& name, const std::string& host,
                              const std::string& port, int mode = 0);
    // Clicks the row, as the user selects it.
    void SelectRow(int row) const;
    // The texts of a column, row by row.
    [[nodiscard]] QStringList Column(int column) const;

    QList<MessageBoxRequest> boxes;

private:
    TempDir* m_dir = nullptr;
    CPELRINApp* m_app = nullptr;
};
