/*
 * Tries the lock on the current folder and turns its three outcomes into one answer: whether the
 * window may go on. Only a lock held by another program says no, after a message box naming the
 * holder.
 */
#include "app/DataDirectoryClaim.h"

#include "uicommon/MessageBox.h"

#include <QDir>

namespace {

constexpr const char* WindowProgramName = "pelrin";

} // namespace

bool DataDirectoryClaim::Take()
{
    DataDirectoryHolder holder;
    std::string error;
    switch (m_lock.Take(".", WindowProgramName, &holder, &error)) {
    case DataDirectoryLock::Outcome::Taken:
        return true;
    case DataDirectoryLock::Outcome::Failed:
        qWarning("the data directory is not locked: %s", error.c_str());
        return true;
    case DataDirectoryLock::Outcome::Busy:
        break;
    }
    const QString folder = QDir::currentPath();
    // A pid of 0 or less leaves this part empty, so the sentence still reads.
    const QString pid = holder.pid > 0 ? tr("（进程号 %1）").arg(holder.pid) : QString();
    // Passing the values in one arg call keeps a "%1" inside the folder's name from being filled
    // in again.
    const QString text =
        holder.program == WindowProgramName
            ? tr("另一个PELRIN窗口%1正在使用数据目录 %2，本窗口将退出。\n请在那个窗口中操作，"
                 "或先关闭它。")
                  .arg(pid, folder)
            : tr("%1%2正在修改数据目录 %3 中的虚拟串口表，本窗口将退出，请稍后再启动。")
                  .arg(holder.program.empty() ? tr("另一个程序")
                                              : QString::fromStdString(holder.program),
                       pid, folder);
    ShowMessageBox(nullptr, text, MessageBoxIcon::Warning);
    return false;
}
