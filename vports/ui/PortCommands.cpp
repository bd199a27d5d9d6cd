// The main frame's virtual-port commands: creating a port and installing the driver.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "app/ListMode.h"
#include "app/MessageBox.h"
#include "core/ProgramLocator.h"
#include "vports/ProgramSpawn.h"
#include "vports/ui/CAddPortDlg.h"
#include "vports/ui/ProcessReaper.h"

#include <QPointer>

namespace {

constexpr char InstallerProgramName[] = "vsbsetup";

} // namespace

void CMainFrame::AddPort()
{
    QPointer<CAddPortDlg> dialog = new CAddPortDlg(this);
    dialog->exec();
    // The dialog goes with the window if the program was ended while it was open.
    if (!dialog) {
        return;
    }
    const bool added = dialog->Added();
    delete dialog;
    if (added) {
        ListMode = PortListMode;
        m_view->ShowPortList();
        m_portLog.Append(QStringLiteral("虚拟串口添加成功\r\n"));
    }
}

void CMainFrame::InstallDriver()
{
    // Found like the bridge, never in the working directory; it finishes on its own even
    // if we end first, and is reaped when it ends.
    const std::string path = locate::Program(InstallerProgramName);
    SpawnedProcess installer;
    std::string error;
    if (path.empty() || !SpawnProgram(path, {InstallerProgramName}, SpawnLifetime::Independent,
                                      installer, &error)) {
        if (!error.empty()) {
            qWarning("%s", error.c_str());
        }
        ShowMessageBox(this, QStringLiteral("驱动安装失败！"), MessageBoxIcon::None,
                       PlatformDefaultCaption());
        return;
    }
    new ProcessReaper(installer.pidfd, this);
}
