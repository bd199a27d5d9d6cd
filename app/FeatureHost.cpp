// The main frame as the host of the features' commands: what they see of the window.
#include "app/CMainFrame.h"

#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "uicommon/DesktopServices.h"

QWidget* CMainFrame::Owner()
{
    return this;
}

int CMainFrame::SelectedRow() const
{
    return m_view->SelectedRow();
}

QString CMainFrame::ListItemText(int row, int column) const
{
    return m_view->List()->GetItemText(row, column);
}

void CMainFrame::ShowDeviceList()
{
    m_view->ShowDeviceList();
}

void CMainFrame::ShowPortList()
{
    m_view->ShowPortList();
}

void CMainFrame::ShowMessage(const QString& text, MessageBoxIcon icon, const QString& caption)
{
    ShowMessageBox(this, text, icon, caption);
}

bool CMainFrame::OpenUrl(const QUrl& url)
{
    return OpenUrlWithDesktop(url);
}
