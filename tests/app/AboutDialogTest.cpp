// The About box keeps its template's caption and texts and adds one line with the
// version being run, under them and clear of the OK button.
#include "app/CAboutDlg.h"
#include "core/Version.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class AboutDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheTemplateAndTheVersionUnderIt();
    void okCloses();
};

// Checks texts first and geometry second, on a dialog that is not shown. The expected texts are
// the Chinese sources, as this test installs no translation itself.
void AboutDialogTest::showsTheTemplateAndTheVersionUnderIt()
{
    CAboutDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("关于 PELRIN"));
    QStringList texts;
    const QLabel* lastTemplateLine = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // Remembers the label by its text, as template labels share the id -1.
        if (label->text() == QStringLiteral("seriral device manger")) {
            lastTemplateLine = label;
        }
        texts << label->text();
    }
    QVERIFY2(texts.contains(QStringLiteral("PELRIN 2.1 版")), qPrintable(texts.join('|')));
    QVERIFY(lastTemplateLine);

    const auto* version = dialog.findChild<QLabel*>(QStringLiteral("versionLine"));
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("版本 %1").arg(QLatin1String(pelrin::Version)));
    QCOMPARE(version->x(), lastTemplateLine->x());
    // bottom() is y + height - 1, so a line starting directly below the label passes.
    QVERIFY(version->y() >= lastTemplateLine->geometry().bottom());
    QVERIFY(dialog.rect().contains(version->geometry()));
    // The object name is "ctl" plus the template id, here 1 for the default button.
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
