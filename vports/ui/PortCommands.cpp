#include "vports/ui/PortCommands.h"

#include "core/ProgramLocator.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"
#include "vports/ProgramSpawn.h"
#include "vports/ui/CAddPortDlg.h"
#include "vports/ui/PortHost.h"
#include "vports/ui/ProcessReaper.h"

#include <QPointer>

namespace {

constexpr char InstallerProgramName[] = "vsbsetup";

} // namespace

void PortCommands::AddPort()
{
    QPointer<CAddPortDlg> dialog = new CAddPortDlg(m_host.Owner());
    dialog->exec();
    // The dialog goes with the window if the program was ended while it was open.
    if (!dialog) {
        return;
    }
    const bool added = dialog->Added();
    delete dialog;
    if (added) {
        ListMode = PortListMode;
        m_host.ShowPortList();
        m_host.PortLog().Append(tr("虚拟串口添加成功\r\n"));
    }
}

void PortCommands::InstallDriver()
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
        m_host.ShowMessage(tr("驱动安装失败！"), MessageBoxIcon::None, PlatformDefaultCaption());
        return;
    }
    new ProcessReaper(installer.pidfd, m_host.Owner());
}
