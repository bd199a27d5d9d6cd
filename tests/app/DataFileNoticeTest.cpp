// What the window says at start about data files it could not load whole.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "core/AtomicFile.h"
#include "devices/DeviceNameTable.h"
#include "resources/ui/Fonts.h"
#include "tests/support/TempDir.h"
#include "vports/PortTable.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A VCom.inf record whose remote port fills its six bytes with no NUL.
std::string PortRecordWithFullPortText()
{
    // Starts with 80 zero bytes, so a field shorter than its space ends in NUL without further
    // work.
    std::string record(80, '\0');
    record.replace(0, 4, "COM7");
    record.replace(16, 4, "NULL");
    record.replace(32, 4, "NULL");
    record.replace(38, 9, "127.0.0.1");
    // The field covers offsets 54 to 59, and "400100" is six characters long, so no zero byte is
    // left to end it.
    record.replace(54, 6, "400100");
    record[64] = 1; // TCP client
    return record;
}

// The one line of the log that holds the text.
QString LineWith(const QString& log, const QString& text)
{
    // The log separates its lines with CR LF; splitting on both keeps a stray CR out of the path
    // that KeptPath cuts off.
    for (const QString& line : log.split(QStringLiteral("\r\n"))) {
        if (line.contains(text)) {
            return line;
        }
    }
    return {};
}

// The path a "已另存为" line names, checked to exist.
QString KeptPath(const QString& line)
{
    const QString mark = QStringLiteral("已另存为 ");
    const auto at = line.indexOf(mark);
    // Takes everything after the mark up to the end of the line. Without the mark the result is
    // null, which the caller's isAbsolute() check turns into a failure.
    return at < 0 ? QString() : line.mid(at + mark.size());
}

} // namespace

class DataFileNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void damagedFilesAreReportedAndKeptBeforeAnySave();
    void filesThatAreNoRegularFilesNeitherHangNorStopTheStart();
    void wholeFilesSayNothing();

private:
    [[nodiscard]] bool StartWindow();
    CMainFrame* Frame() const { return m_app->MainFrame(); }

    TempDir* m_dir = nullptr;
    CPELRINApp* m_app = nullptr;
};

// Each test gets its own working directory, because the data files are opened by relative names.
void DataFileNoticeTest::init()
{
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
}

// The window goes first, while its directory still exists. The two tables are globals that outlive
// it, so they are emptied to keep records from leaking into the next test.
void DataFileNoticeTest::cleanup()
{
    delete m_app;
    m_app = nullptr;
    g_deviceNameTable.Clear();
    g_portTable.Clear();
    delete m_dir;
    m_dir = nullptr;
}

// The data files have to be in place before this call, as the tests expect the notices right after
// it.
bool DataFileNoticeTest::StartWindow()
{
    m_app = new CPELRINApp;
    return m_app->InitInstance();
}

void DataFileNoticeTest::damagedFilesAreReportedAndKeptBeforeAnySave()
{
    // One whole 40-byte record followed by 13 bytes gives 53, and 53 - 40 = 13 is the remainder
    // the notice must name.
    std::string names(40, '\0');
    names.replace(0, 4, "pump");
    names.replace(16, 2, "M1");
    names += "13 bytes more";
    const std::string ports = PortRecordWithFullPortText();
    QVERIFY(WriteFileAtomically(DeviceNameFileName, names));
    QVERIFY(WriteFileAtomically("VCom.inf", ports));
    QVERIFY(StartWindow());

    const QString deviceLog = Frame()->DeviceLog().Buffer();
    QVERIFY2(deviceLog.contains(QStringLiteral("namecom.inf 末尾13字节不足一条记录，未载入\r\n")),
             qPrintable(deviceLog));
    const QString portLog = Frame()->PortLog().Buffer();
    QVERIFY2(
        portLog.contains(QStringLiteral("VCom.inf 第1条记录无效：远程端口没有结束符，未载入\r\n")),
        qPrintable(portLog));
    // The file's only record is the invalid one, so nothing may reach the table.
    QCOMPARE(g_portTable.Count(), 0);

    // Pairs each log with its file and the bytes written, so both copies go through the same
    // checks.
    const struct
    {
        QString log;
        const char* file;
        std::string bytes;
    } kept[] = {{deviceLog, DeviceNameFileName, names}, {portLog, "VCom.inf", ports}};
    for (const auto& k : kept) {
        const QString line = LineWith(k.log, QStringLiteral("%1 已损坏").arg(k.file));
        const QString path = KeptPath(line);
        QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(line));
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        QCOMPARE(QFileInfo(path).dir().canonicalPath(),
                 QDir(m_dir->Path().c_str()).canonicalPath());
        std::string bytes;
        QVERIFY(ReadWholeFile(path.toStdString(), bytes));
        // The copy must equal the damaged original byte for byte, including the part that was not
        // loaded.
        QVERIFY(bytes == k.bytes);
        // Said once: one line names the copy.
        QCOMPARE(k.log.count(QStringLiteral("已另存为")), 1);
    }
}

void DataFileNoticeTest::filesThatAreNoRegularFilesNeitherHangNorStopTheStart()
{
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero below never
    // reaches an end, so a plain read of either would not finish.
    QVERIFY(mkfifo(DeviceNameFileName, 0600) == 0);
    std::filesystem::create_symlink("/dev/zero", "VCom.inf");
    QVERIFY(StartWindow());
    QVERIFY(Frame()->isVisible());
    QVERIFY(Frame()->DeviceLog().Buffer().contains(
        QStringLiteral("namecom.inf 不是普通文件，未读取\r\n")));
    QVERIFY(
        Frame()->PortLog().Buffer().contains(QStringLiteral("VCom.inf 不是普通文件，未读取\r\n")));
}

void DataFileNoticeTest::wholeFilesSayNothing()
{
    std::string names(40, '\0');
    names.replace(0, 4, "pump");
    QVERIFY(WriteFileAtomically(DeviceNameFileName, names));
    // An empty file counts as whole: it has no records and no remainder.
    QVERIFY(WriteFileAtomically("VCom.inf", ""));
    QVERIFY(StartWindow());
    QCOMPARE(Frame()->DeviceLog().Buffer(), QString());
    QCOMPARE(Frame()->PortLog().Buffer(), QString());
    // Shows that the silence comes from a successful load and not from a skipped file.
    QVERIFY(g_deviceNameTable.Head());
}

QTEST_MAIN(DataFileNoticeTest)
#include "DataFileNoticeTest.moc"
