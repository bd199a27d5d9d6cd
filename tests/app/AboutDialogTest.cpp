// The About box keeps its template's caption and texts and names the version being run
// once.
#include "app/CAboutDlg.h"
#include "core/Version.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class AboutDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheTemplateAndTheVersionOnce();
    void okCloses();
};

void AboutDialogTest::showsTheTemplateAndTheVersionOnce()
{
    CAboutDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("关于 PELRIN"));
    QStringList texts;
    const QLabel* lastTemplateLine = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("seriral device manger")) {
            lastTemplateLine = label;
        }
        texts << label->text();
    }
    QVERIFY2(texts.contains(QStringLiteral("PELRIN 2.1 版")), qPrintable(texts.join('|')));
    QVERIFY(lastTemplateLine);

    // The version being run is shown once: by the template's line when it names it, else
    // by a line of its own under the template's texts, clear of the OK button.
    const QString running = QLatin1String(pelrin::Version);
    QCOMPARE(texts.filter(running).size(), 1);
    const auto* version = dialog.findChild<QLabel*>(QStringLiteral("versionLine"));
    if (texts.contains(QStringLiteral("PELRIN %1 版").arg(running))) {
        QVERIFY(!version);
        return;
    }
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("版本 %1").arg(running));
    QCOMPARE(version->x(), lastTemplateLine->x());
    QVERIFY(version->y() >= lastTemplateLine->geometry().bottom());
    QVERIFY(dialog.rect().contains(version->geometry()));
    const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ctl1"));
    QVERIFY(ok);
    QVERIFY(!ok->geometry().intersects(version->geometry()));
}

void AboutDialogTest::okCloses()
{
    CAboutDlg dialog;
    dialog.show();
    // The dialog must be on screen before the click, or the later check that it is hidden would
    // prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

QTEST_MAIN(AboutDialogTest)
#include "AboutDialogTest.moc"
