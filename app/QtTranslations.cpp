#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

void InstallQtTranslations()
{
    static QPointer<QTranslator> installed; // goes with the application object
    if (installed) {
        return;
    }
    // The interface is Chinese whatever the locale, so Qt's texts are too.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's Chinese translations (qtbase_zh_CN.qm) are not installed; standard "
                 "buttons stay in English");
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}
