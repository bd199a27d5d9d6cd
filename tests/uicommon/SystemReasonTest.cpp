// The reasons the system and the bridges give, in the interface's language: known texts
// (whole, or at the end of "what: reason") translated, anything else passed on as it came.
#include "uicommon/SystemReason.h"
#include "app/Translations.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {

// One Han character anywhere is enough, so a text that is only partly translated counts as Chinese
// too.
bool HasChinese(const QString& text)
{
    static const QRegularExpression Han(QStringLiteral("\\p{Han}"));
    return text.contains(Han);
}

} // namespace

// Qt Test runs each test function once per row of the _data function of the same name. The
// language is state of the whole process, so the tests that switch to English depend on cleanup to
// switch back.
class SystemReasonTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void reasonsInChinese_data();
    void reasonsInChinese();
    void reasonsInEnglish_data();
    void reasonsInEnglish();
    void everyErrnoReadsInOneLanguage();
};

// Runs after every row, not just after every function. The very first row runs before it and
// relies on Chinese being the language a program starts with.
void SystemReasonTest::cleanup()
{
    InstallTranslations(pelrin::Language::Chinese);
}

void SystemReasonTest::reasonsInChinese_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const char* reason, const char* shown) {
        QTest::newRow(name) << QString::fromUtf8(reason) << QString::fromUtf8(shown);
    };
    row("errno", "Connection refused", "连接被拒绝");
    row("bridge's own", "closed by peer", "对方已关闭连接");
    row("resolver", "Name or service not known", "未知的名称或服务");
    // The part before the reason stays as it is, while the colon and space become one full-width
    // colon.
    row("path stays", "/home/u/VCom.inf: Permission denied", "/home/u/VCom.inf：权限不够");
    // Here the step is translated as well, with the path kept inside it.
    row("bridge's attempt", "cannot open /tmp/vcom/CON9: No such file or directory",
        "无法打开 /tmp/vcom/CON9：没有那个文件或目录");
    row("listening", "cannot listen on port 4001: Address already in use",
        "无法监听端口 4001：地址已在使用");
    row("start step", "cannot execute: No such file or directory", "无法执行：没有那个文件或目录");
    // Three parts: the program's path is kept, the step and the reason are both translated.
    row("start step of a program", "/usr/bin/com2tcp: cannot execute: Permission denied",
        "/usr/bin/com2tcp：无法执行：权限不够");
    // The text starts with the letters of a known step but goes on within the word, so only the
    // reason after it is translated.
    row("step not a prefix", "cannot executed: Permission denied", "cannot executed：权限不够");
    // Only the last colon is replaced; the one inside "a: b" belongs to the part that is kept.
    row("last reason only", "a: b: Device or resource busy", "a: b：设备或资源忙");
    row("unknown", "cannot frobnicate", "cannot frobnicate");
    // Without a known reason at the end nothing changes, not even the step or the colon.
    row("unknown after what", "cannot open /dev/x: cannot make it raw",
        "cannot open /dev/x: cannot make it raw");
    // The trailing space makes it a different text, and matching is exact.
    row("not exact", "Connection refused ", "Connection refused ");
    // A %1 in the message must come through as text and not be filled in as a placeholder of the
    // translation.
    row("placeholders are data", "%1: Connection refused", "%1：连接被拒绝");
    row("empty", "", "");
}

void SystemReasonTest::reasonsInChinese()
{
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QCOMPARE(SystemReason(reason), shown);
}

void SystemReasonTest::reasonsInEnglish_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const char* reason, const char* shown) {
        QTest::newRow(name) << QString::fromUtf8(reason) << QString::fromUtf8(shown);
    };
    row("errno", "Connection refused", "Connection refused");
    // The bridge's short wording is shown as the system's own text for a timeout.
    row("bridge's own", "timed out", "Connection timed out");
    // Our own reasons start with a capital, as the system's do.
    row("bridge's attempt", "cannot open /tmp/vcom/CON9: No such file or directory",
        "Cannot open /tmp/vcom/CON9: No such file or directory");
    row("listening", "cannot listen on port 4001: Address already in use",
        "Cannot listen on port 4001: Address already in use");
    row("bridge's word", "closed by peer", "Closed by peer");
    // An unknown text passes unchanged under English too, even when it is Chinese.
    row("unknown", "无法", "无法");
}

void SystemReasonTest::reasonsInEnglish()
{
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    // Set in every row, because cleanup has put Chinese back after the one before.
    InstallTranslations(pelrin::Language::English);
    QCOMPARE(SystemReason(reason), shown);
}

// Every catalogue entry has its English: under English no errno text comes out Chinese,
// under Chinese the catalogue's own (ECONNREFUSED and the others a link meets) do.
void SystemReasonTest::everyErrnoReadsInOneLanguage()
{
    for (const int err :
         {ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH, ECONNRESET, EPIPE, EADDRINUSE,
          EADDRNOTAVAIL, EACCES, EPERM, ENOENT, EBUSY, EIO, ENOSPC, EROFS, ENXIO}) {
        // strerrordesc_np gives the English description whatever the locale, which strerror would
        // not.
        QVERIFY2(HasChinese(SystemReason(QString::fromUtf8(strerrordesc_np(err)))),
                 strerrordesc_np(err));
    }
    InstallTranslations(pelrin::Language::English);
    // Covers Linux's error numbers 1 to 133. Numbers without a description give null and are
    // skipped.
    for (int err = 1; err < 134; ++err) {
        const char* text = strerrordesc_np(err);
        if (text) {
            const QString shown = SystemReason(QString::fromUtf8(text));
            QVERIFY2(!HasChinese(shown), qPrintable(shown));
        }
    }
}

QTEST_MAIN(SystemReasonTest)
#include "SystemReasonTest.moc"
