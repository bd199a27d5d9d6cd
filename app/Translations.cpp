/*
 * Keeps at most one translator installed for the interface language. Load picks the file by
 * language, and InstallTranslations drops the previous translator before it tries the new one, so
 * after a failed load none from here remains.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

bool Load(QTranslator& translator, pelrin::Language language)
{
    switch (language) {
    case pelrin::Language::English:
        return translator.load(QStringLiteral(":/i18n/pelrin_en.qm"));
    case pelrin::Language::Chinese:
        if (translator.load(QStringLiteral("qtbase_zh_CN"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            return true;
        }
        qWarning("Qt's Chinese translations (qtbase_zh_CN.qm) are not installed; standard "
                 "buttons stay in English");
        return false;
    }
    return false;
}

} // namespace

void InstallTranslations(pelrin::Language language)
{
    static QPointer<QTranslator> installed; // goes with the application object
    // Destroying a QTranslator also takes it out of the application. The QPointer is then null, so
    // the next call deletes nothing, even if this load fails.
    delete installed;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!Load(*translator, language)) {
        if (language == pelrin::Language::English) {
            qWarning("The English translation is missing from this build; the texts stay "
                     "Chinese");
        }
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}
