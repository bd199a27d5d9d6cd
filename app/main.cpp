#include "app/CPELRINApp.h"
#include "core/InterfaceLanguage.h"
#include "core/Version.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

// The one application object, as the framework has it: constructed before main runs.
static CPELRINApp theApp;

namespace {

QStringList ArgumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

int UsageError(const QString& text)
{
    std::fprintf(stderr, "pelrin: %s\nTry 'pelrin --help'.\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The PELRIN serial device server manager: finds the device servers on the network,\n"
        "reads and writes their settings, and bridges virtual serial ports to them.\n"
        "It takes no arguments besides these options; Qt's (such as -platform) are Qt's.");
    const QCommandLineOption help({"h", "help"}, "Show this text.");
    const QCommandLineOption version("version", "Show the version.");
    const QCommandLineOption language("lang", "The window's language, en or zh, over the locale's.",
                                      "language");
    parser.addOptions({language, help, version});
    // Answered before the window system is reached, so they work without a display; Qt's own
    // options are not known yet, so this first reading only looks for these two.
    (void)parser.parse(ArgumentList(argc, argv));
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        std::printf("Usage: pelrin [options]\n%s", qPrintable(text.section('\n', 1)));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("pelrin %s\n", pelrin::Version);
        return 0;
    }

    QApplication application(argc, argv);
    if (!parser.parse(QApplication::arguments())) {
        return UsageError(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError("unexpected " + parser.positionalArguments().constFirst());
    }
    if (parser.isSet(language)) {
        const auto chosen = pelrin::ParseLanguage(parser.value(language).toStdString());
        if (!chosen) {
            return UsageError("--lang takes en or zh, not " + parser.value(language));
        }
        theApp.SetLanguage(*chosen);
        // The installer the window starts speaks the same language.
        setenv(pelrin::LanguageVariable, pelrin::LanguageName(*chosen), 1);
    }
    return theApp.Run();
}
