// vsbsetup: installs and starts the virtual serial pair daemon for this user and tells
// the user how it went, in a message box when there is a display, else on stdout.
#include "platform/vsbsetup/DaemonInstaller.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: vsbsetup [--no-gui] [--help]\n"
    "\n"
    "Installs the virtual serial pair daemon vspbusd for the current user: prepares the\n"
    "port directory ($VCOM_DIR) and the state directory ($VSPD_STATE_DIR), installs and\n"
    "starts a systemd user service where the user's systemd runs, and otherwise starts\n"
    "vspbusd directly. It writes only inside the user's own directories.\n"
    "\n"
    "The result is shown in a message box when a display is available, and printed on\n"
    "standard output otherwise or with --no-gui. Exit status 0 on success, 1 on failure.\n";

bool HaveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    bool gui = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--no-gui") == 0) {
            gui = false;
        } else {
            std::fprintf(stderr, "vsbsetup: unknown option %s\n\n%s", argv[i], kUsage);
            return 2;
        }
    }

    const vsbsetup::InstallReport report = vsbsetup::InstallDaemon();
    const char* headline = report.ok ? "虚拟串口驱动安装成功" : "虚拟串口驱动安装失败";
    std::string details = report.summary + "\n";
    for (const auto& step : report.steps) {
        details += "  " + step + "\n";
    }

    if (gui && HaveDisplay()) {
        QApplication app(argc, argv);
        const QString text = QString::fromUtf8(headline);
        QMessageBox box(report.ok ? QMessageBox::Information : QMessageBox::Critical,
                        QStringLiteral("vsbsetup"), text, QMessageBox::Ok);
        box.setInformativeText(QString::fromStdString(details));
        box.exec();
    } else {
        std::printf("%s\n%s", headline, details.c_str());
    }
    return report.ok ? 0 : 1;
}
