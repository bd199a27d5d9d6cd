// vsbsetup: installs and starts the virtual serial pair daemon for this user and tells
// the user how it went, in a message box when there is a display, else on stdout.
#include "core/Version.h"
#include "platform/vsbsetup/DaemonInstaller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* Description =
    "Installs the virtual serial pair daemon vspbusd for the current user: prepares the\n"
    "port directory ($VCOM_DIR) and the state directory ($VSPD_STATE_DIR), installs and\n"
    "starts a systemd user service where the user's systemd runs, and otherwise starts\n"
    "vspbusd directly. It writes only inside the user's own directories.\n"
    "\n"
    "The result is shown in a message box when a display is available, and printed on\n"
    "standard output otherwise or with --no-gui. Exit status 0 on success, 1 on failure.";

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
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    const QCommandLineOption noGui("no-gui", "Print the result instead of showing it.");
    const QCommandLineOption help({"h", "help"}, "Show this text.");
    const QCommandLineOption version("version", "Show the version.");
    parser.addOptions({noGui, help, version});
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Read before any QApplication: the display is needed only for the message box.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString why = parser.errorText().isEmpty()
                                ? "unexpected " + parser.positionalArguments().constFirst()
                                : parser.errorText();
        std::fprintf(stderr, "vsbsetup: %s\nTry 'vsbsetup --help'.\n", qPrintable(why));
        return 2;
    }
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        std::printf("Usage: vsbsetup [options]\n%s", qPrintable(text.section('\n', 1)));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("vsbsetup %s\n", pelrin::Version);
        return 0;
    }
    const bool gui = !parser.isSet(noGui);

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
