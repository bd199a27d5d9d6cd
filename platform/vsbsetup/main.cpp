// vsbsetup: installs and starts the virtual serial pair daemon for this user and tells
// the user how it went, in a message box when there is a display, else on stdout.
#include "core/InterfaceLanguage.h"
#include "core/Version.h"
#include "platform/vsbsetup/DaemonInstaller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QTranslator>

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
    "standard output otherwise or with --no-gui. Exit status 0 on success, 1 on failure.\n"
    "The headline is in the language of --lang, else of $PELRIN_LANG, else of the locale\n"
    "(as the window's); the steps are the system's own words.";

bool HaveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty does not count as a display.
        if (value && *value) {
            return true;
        }
    }
    return false;
}

// The headline in that language, from the window's translation built into this program.
QString Headline(bool ok, pelrin::Language language)
{
    // The Chinese text is both the lookup key and the fallback: if the English catalogue does not
    // load or has no entry for it, the Chinese headline is returned. QT_TRANSLATE_NOOP only marks
    // the text for extraction and translates nothing here.
    const char* source = ok ? QT_TRANSLATE_NOOP("vsbsetup", "虚拟串口驱动安装成功")
                            : QT_TRANSLATE_NOOP("vsbsetup", "虚拟串口驱动安装失败");
    // Used for this one lookup and not installed, so it also works on the printing path, where no
    // QApplication exists.
    QTranslator translator;
    if (language == pelrin::Language::English &&
        translator.load(QStringLiteral(":/i18n/pelrin_en.qm"))) {
        const QString english = translator.translate("vsbsetup", source);
        if (!english.isEmpty()) {
            return english;
        }
    }
    return QString::fromUtf8(source);
}

// Qt's own texts (the box's button) in Chinese under Chinese; Qt's English stays otherwise.
void InstallQtChinese(QApplication& app)
{
    // Owned by app, because an installed translator has to live as long as the texts that use it.
    // If the load fails nothing is installed and the button keeps Qt's English.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

} // namespace

// Returns 0 when the daemon runs, 1 when the install failed and 2 for a bad command line. Help,
// version and usage errors return before InstallDaemon, so they change nothing on the system.
int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    const QCommandLineOption noGui("no-gui", "Print the result instead of showing it.");
    const QCommandLineOption help({"h", "help"}, "Show this text.");
    const QCommandLineOption version("version", "Show the version.");
    const QCommandLineOption lang("lang", "The headline's language, en or zh.", "language");
    parser.addOptions({noGui, lang, help, version});
    QStringList arguments;
    // parse() takes the program name as the first element and skips it, so the loop starts at 0.
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Read before any QApplication: the display is needed only for the message box.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        // An empty errorText means parsing itself succeeded and a stray argument led here:
        // "vsbsetup foo" reports "unexpected foo".
        const QString why = parser.errorText().isEmpty()
                                ? "unexpected " + parser.positionalArguments().constFirst()
                                : parser.errorText();
        std::fprintf(stderr, "vsbsetup: %s\nTry 'vsbsetup --help'.\n", qPrintable(why));
        return 2;
    }
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        // section('\n', 1) drops the first line of helpText(), Qt's own usage line, which the
        // fixed one printed here replaces.
        std::printf("Usage: vsbsetup [options]\n%s", qPrintable(text.section('\n', 1)));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("vsbsetup %s\n", pelrin::Version);
        return 0;
    }
    const bool gui = !parser.isSet(noGui);
    // The environment's language is wrapped in an optional to give both arms one type, so only an
    // unknown --lang value can leave chosen empty.
    const auto chosen = parser.isSet(lang) ? pelrin::ParseLanguage(parser.value(lang).toStdString())
                                           : std::optional(pelrin::LanguageFromEnvironment());
    if (!chosen) {
        std::fprintf(stderr, "vsbsetup: --lang takes en or zh, not %s\nTry 'vsbsetup --help'.\n",
                     qPrintable(parser.value(lang)));
        return 2;
    }

    // The install is complete before Qt opens the display, so it runs the same way with or without
    // one.
    const vsbsetup::InstallReport report = vsbsetup::InstallDaemon();
    // The summary comes first, then each step on its own line, indented by two spaces.
    std::string details = report.summary + "\n";
    for (const auto& step : report.steps) {
        details += "  " + step + "\n";
    }

    if (gui && HaveDisplay()) {
        QApplication app(argc, argv);
        // Has to come before the box is built, since its OK button takes its text when it is
        // created.
        if (*chosen == pelrin::Language::Chinese) {
            InstallQtChinese(app);
        }
        QMessageBox box(report.ok ? QMessageBox::Information : QMessageBox::Critical,
                        QStringLiteral("vsbsetup"), Headline(report.ok, *chosen), QMessageBox::Ok);
        box.setInformativeText(QString::fromStdString(details));
        // Blocks until the user closes the box, so the exit status is delivered only after that.
        box.exec();
    } else {
        std::printf("%s\n%s", qPrintable(Headline(report.ok, *chosen)), details.c_str());
    }
    // The status follows the install's outcome alone, whichever way it was shown.
    return report.ok ? 0 : 1;
}
