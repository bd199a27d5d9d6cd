// The IPv4 address field as a user types into it.
#include "controls/IpAddressEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Types as a user does: each key goes where the focus is at that moment.
void Type(const QString& text)
{
    for (const QChar c : text) {
        // The window must be active, as focusWidget() is null otherwise. toLatin1() limits the
        // typed text to Latin-1 characters.
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
}

} // namespace

class IpAddressEditTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aPartNeverHoldsMoreThan255_data();
    void aPartNeverHoldsMoreThan255();
    void onlyDigitsGoIn();

private:
    // Has no parent widget, so cleanup() must delete it after each test.
    IpAddressEdit* m_edit = nullptr;
};

void IpAddressEditTest::init()
{
    m_edit = new IpAddressEdit;
    m_edit->show();
    // Keyboard focus exists only in the active window; without this setFocus() on a part would not
    // make it the target of the typed keys.
    QApplication::setActiveWindow(m_edit);
    QVERIFY(QTest::qWaitForWindowActive(m_edit));
}

void IpAddressEditTest::cleanup()
{
    delete m_edit;
}

void IpAddressEditTest::aPartNeverHoldsMoreThan255_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<bool>("tellsTheUser");
    // The first part is the highest byte: 127, 0, 1 and 44 give 7F, 00, 01 and 2C.
    QTest::newRow("in range") << "127.0.1.44"
                              << "127.0.1.44" << quint32(0x7F00012C) << false;
    QTest::newRow("top") << "255.255.255.255"
                         << "255.255.255.255" << quint32(0xFFFFFFFF) << false;
    QTest::newRow("last part 300") << "127.0.1.300"
                                   << "127.0.1.255" << quint32(0x7F0001FF) << true;
    // The dot after a full three-digit part must not skip a part: the 0 typed next still lands in
    // the second one.
    QTest::newRow("256") << "256.0.0.1"
                         << "255.0.0.1" << quint32(0xFF000001) << true;
    QTest::newRow("999") << "10.999.0.1"
                         << "10.255.0.1" << quint32(0x0AFF0001) << true;
}

void IpAddressEditTest::aPartNeverHoldsMoreThan255()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(quint32, address);
    QFETCH(bool, tellsTheUser);
    // Listens before the first key. A row has at most one part out of range, so one signal is the
    // most to expect.
    QSignalSpy told(m_edit, &IpAddressEdit::OutOfRange);
    m_edit->Part(0)->setFocus();
    Type(typed);
    QCOMPARE(m_edit->Text(), shown);
    QCOMPARE(m_edit->Address(), address);
    QStringList parts;
    // Reads the boxes one by one as well, so that the joined text cannot hide a digit in the wrong
    // part.
    for (int i = 0; i < 4; ++i) {
        parts << m_edit->Part(i)->text();
    }
    QCOMPARE(parts.join('.'), shown);
    QCOMPARE(told.size(), tellsTheUser ? 1 : 0);
    if (tellsTheUser) {
        // The comparison above leaves the function on a mismatch, so a first signal surely exists
        // here.
        const QString explanation = told.at(0).at(0).toString();
        QVERIFY2(explanation.contains(QStringLiteral("0 到 255")), qPrintable(explanation));
    }
}

void IpAddressEditTest::onlyDigitsGoIn()
{
    m_edit->Part(0)->setFocus();
    // The refused keys neither leave a character nor move the focus, so 1 and 2 meet in the first
    // part.
    Type(QStringLiteral("1a-2"));
    QCOMPARE(m_edit->Part(0)->text(), QStringLiteral("12"));
}

QTEST_MAIN(IpAddressEditTest)
#include "IpAddressEditTest.moc"
