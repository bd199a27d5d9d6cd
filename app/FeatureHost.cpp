// The main frame as the host of the features' commands: what they see of the window.
#include "app/CMainFrame.h"

#include "app/CPELRINView.h"
#include "app/CallModality.h"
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

void CMainFrame::ShowNewDevices()
{
    m_view->ShowNewDevices();
}

void CMainFrame::ShowPortList()
{
    m_view->ShowPortList();
}

void CMainFrame::ShowMessage(const QString& text, MessageBoxIcon icon, const QString& caption)
{
    // The user closed the window while a call ran: it is gone, with nothing more to say.
    if (m_callModality->ClosePending()) {
        return;
    }
    ShowMessageBox(this, text, icon, caption);
}

bool CMainFrame::OpenUrl(const QUrl& url)
{
    return OpenUrlWithDesktop(url);
}

void CMainFrame::DeviceCallStarted(const QString& progress, std::function<void()> cancel)
{
    m_callModality->Begin(progress, std::move(cancel));
}

void CMainFrame::DeviceCallProgress(const QString& progress)
{
    m_callModality->SetProgress(progress);
}

bool CMainFrame::DeviceCallEnded()
{
    return m_callModality->End();
}

bool CMainFrame::DeviceCallRunning() const
{
    return m_callModality->Running();
}
