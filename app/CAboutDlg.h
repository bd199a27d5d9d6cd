#pragma once

#include <QDialog>

// The About box: icon, version and one OK button, and a line with the version being run.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
