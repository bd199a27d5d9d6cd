// vsbsetup-dialog: the message box in which vsbsetup shows its report on a desktop. It
// comes with the window's package, so that vsbsetup itself needs no Qt on headless hosts.
// Usage: vsbsetup-dialog ok|failed en|zh HEADLINE DETAILS (vsbsetup's own words).
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QTranslator>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "ok") != 0 && std::strcmp(argv[1], "failed") != 0)) {
        std::fputs("Usage: vsbsetup-dialog ok|failed en|zh HEADLINE DETAILS\n", stderr);
        return 2;
    }
    const bool ok = std::strcmp(argv[1], "ok") == 0;
    // The box is built from our own texts; Qt's (its button) follow the headline's language.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTranslator translator;
    if (std::strcmp(argv[2], "zh") == 0 &&
        translator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&translator);
    }
    QMessageBox box(ok ? QMessageBox::Information : QMessageBox::Critical,
                    QStringLiteral("vsbsetup"), QString::fromUtf8(argv[3]), QMessageBox::Ok);
    box.setInformativeText(QString::fromUtf8(argv[4]));
    box.exec();
    return 0;
}
