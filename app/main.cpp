#include "app/CPELRINApp.h"
#include "resources/ui/Fonts.h"

#include <QApplication>

// The one application object, as the framework has it: constructed before main runs.
static CPELRINApp theApp;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    res::InstallFontSubstitutes();
    if (!theApp.InitInstance()) {
        return theApp.ExitInstance(1);
    }
    return theApp.ExitInstance(application.exec());
}
