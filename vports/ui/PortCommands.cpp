// The main frame's virtual-port commands.
#include "app/CMainFrame.h"

void CMainFrame::AddPort() {}

void CMainFrame::InstallDriver() {}
