#include "app/CAboutDlg.h"

#include "controls/DialogBuilder.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    const auto controls = BuildDialog(*res::FindDialogTemplate(res::IDD_ABOUTBOX), this);
    auto* ok = qobject_cast<QPushButton*>(controls.value(1));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
