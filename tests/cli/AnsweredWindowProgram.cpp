// pelrin as the program starts it, with its message boxes answered at once and printed on
// standard output ("box: <text>", line ends as spaces), for tests that start the window as
// a user does and look at what it says.
#include "app/CPELRINApp.h"
#include "uicommon/MessageBox.h"

#include <QApplication>
#include <cstdio>

static CPELRINApp theApp;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SetMessageBoxHandler([](const MessageBoxRequest& request) {
        QString text = request.text;
        std::printf("box: %s\n", qPrintable(text.replace(QLatin1Char('\n'), QLatin1Char(' '))));
        std::fflush(stdout);
    });
    return theApp.Run();
}
