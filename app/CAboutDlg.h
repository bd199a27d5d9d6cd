#pragma once

#include <QDialog>

// The About box: icon, version and one OK button.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
