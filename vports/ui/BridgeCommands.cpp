// Starting and stopping a port's bridge, and the monitor of the started bridges.
#include "app/CPELRINView.h"

void CPELRINView::StartBridge() {}

void CPELRINView::StopBridge() {}

void CPELRINView::OnStatusTimer() {}
