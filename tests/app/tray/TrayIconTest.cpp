#include "app/tray/CTrayIcon.h"
#include "app/tray/QtTrayShell.h"
#include "app/tray/TrayShell.h"
#include "app/tray/TrayWindow.h"
#include "core/GbkText.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// One NotifyIcon call, copied by value because the shell gets the record by reference and the tray
// icon goes on changing it. The icon is reduced to whether there was one, and the tooltip is
// converted from GBK to UTF-8 for comparing.
struct ShellCall
{
    NotifyIconAction action;
    std::uint32_t size;
    std::uint32_t iconId;
    std::uint32_t flags;
    bool hasIcon;
    std::string tipUtf8;
    TrayWindow* window;
    std::uint32_t callbackMessage;
};

// What the fake notification area saw and will answer; it outlives the shell, so the
// removal at a tray icon's destruction can be checked.
struct ShellLog
{
    std::vector<ShellCall> calls;
    std::deque<bool> answers; // success once they run out
    // The whole tooltip field of the latest call, unconverted, so that the cut and the closing
    // zero can be checked byte by byte.
    std::vector<char> tipBytes;
};

class FakeShell : public TrayShell
{
public:
    explicit FakeShell(ShellLog& log) : m_log(log) {}

    bool NotifyIcon(NotifyIconAction action, const NotifyIconData& data,
                    std::string* error) override
    {
        m_log.calls.push_back({action, data.size, data.iconId, data.flags, !data.icon.isNull(),
                               gbk::ToUtf8(gbk::FieldText(data.tip, NotifyIconTipSize)),
                               data.window, data.callbackMessage});
        m_log.tipBytes.assign(data.tip, data.tip + NotifyIconTipSize);
        bool result = true;
        // Each call uses up one answer, so answers = {false} refuses the next call and accepts
        // those after it.
        if (!m_log.answers.empty()) {
            result = m_log.answers.front();
            m_log.answers.pop_front();
        }
        // The error is optional for the caller and is written on a refusal only; after a success
        // it keeps what it held.
        if (!result && error) {
            *error = "refused";
        }
        return result;
    }

private:
    ShellLog& m_log;
};

// The main frame's part: it answers its callback message through the tray icon and
// records the commands it gets.
class FakeWindow : public TrayWindow
{
public:
    void OnTrayCommand(int commandId) override { commands.push_back(commandId); }
    // Returns 0 for a foreign message or without a tray icon; otherwise the result is the tray
    // icon's own, 1 for a notification it handled.
    int OnTrayMessage(unsigned message, unsigned iconId, unsigned event) override
    {
        return message == TrayCallbackMessage && tray ? tray->HandleNotification(iconId, event) : 0;
    }

    // Not owned. A newly made window has none, so init() sets it after replacing the window.
    CTrayIcon* tray = nullptr;
    std::vector<int> commands;
};

// The tray menu while it is open, or nullptr.
QMenu* ActiveMenu()
{
    // An open popup menu is a top-level widget of its own. The visibility test leaves out menus
    // that exist but are closed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(NotifyIconAction)

class TrayIconTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test, and for a test with a _data
    // function around each of its rows.
    void init();
    void cleanup();

    void constructionTakesTheTooltipOfItsId();
    void firstShowAddsLaterShowsModify();
    void flagsFollowWhatTheRecordHolds();
    void failedAddIsTriedAgainAsAnAdd();
    void failedModifyForgetsTheIcon();
    void removalForgetsTheIconAndNeedsNoCallWithoutOne();
    void missingIconResourceFailsAndKeepsTheIcon();
    void destructionRemovesAShownIconOnly();
    void tooltipIsCutWithoutSplittingACharacter_data();
    void tooltipIsCutWithoutSplittingACharacter();
    void notificationsOtherThanTheTwoAreIgnored_data();
    void notificationsOtherThanTheTwoAreIgnored();
    void doubleClickSendsTheFirstCommand();
    void rightClickOpensTheMenuAtTheCursor();
    void dismissedMenuSendsNothing();
    void desktopShellMapsActivations_data();
    void desktopShellMapsActivations();
    void desktopShellWithoutATrayRefusesTheAdd();
    void desktopShellRefusesTheChangeOnceTheTrayHasGone();

private:
    // Declared before m_tray and so destroyed after it: a tray icon that is still shown sends a
    // Delete into this log when it is destroyed.
    ShellLog m_log;
    std::unique_ptr<CTrayIcon> m_tray;
    FakeWindow m_window;
};

void TrayIconTest::init()
{
    m_log = ShellLog();
    m_tray = std::make_unique<CTrayIcon>(res::IDR_TRAY_MENU, std::make_unique<FakeShell>(m_log));
    m_window = FakeWindow();
    m_window.tray = m_tray.get();
}

void TrayIconTest::cleanup()
{
    // Left to init(), the old tray icon would be destroyed after the log was cleared, and the
    // Delete of a shown icon would be the first call the next test sees.
    m_tray.reset();
}

void TrayIconTest::constructionTakesTheTooltipOfItsId()
{
    // String 156 does not exist: the tooltip starts empty.
    QCOMPARE(m_tray->Tooltip(), std::string());
    QCOMPARE(m_tray->Record().size, NotifyIconDataSize);
    QCOMPARE(m_tray->Record().iconId, 156u);
    QVERIFY(!m_tray->IconShown());
    QVERIFY(m_tray->Record().window == nullptr);

    // An id that has a string takes it as the tooltip at construction, before any icon is set.
    ShellLog log;
    CTrayIcon named(res::IDR_MAINFRAME, std::make_unique<FakeShell>(log));
    QCOMPARE(named.Tooltip(), std::string("PELRIN串口服务器管理系统"));
}

void TrayIconTest::firstShowAddsLaterShowsModify()
{
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    QVERIFY(m_log.calls.empty()); // binding alone sends nothing
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));

    QCOMPARE(m_log.calls.size(), 2u);
    QCOMPARE(m_log.calls[0].action, NotifyIconAction::Add);
    QCOMPARE(m_log.calls[1].action, NotifyIconAction::Modify);
    for (const ShellCall& call : m_log.calls) {
        // All three flags are set because the call has an icon, a tooltip and a window bound with
        // a message; the next test takes these away one by one.
        QCOMPARE(call.flags, std::uint32_t(NifIcon | NifTip | NifMessage));
        QCOMPARE(call.size, NotifyIconDataSize);
        QCOMPARE(call.iconId, 156u); // the record's id stays; 128 only named the resources
        QVERIFY(call.hasIcon);
        QCOMPARE(call.tipUtf8, std::string("PELRIN串口服务器管理系统"));
        QVERIFY(call.window == &m_window);
        QCOMPARE(call.callbackMessage, TrayCallbackMessage);
    }
    QVERIFY(m_tray->IconShown());
}

void TrayIconTest::flagsFollowWhatTheRecordHolds()
{
    // The pixmap is never painted: it only has to make an icon that isn't null, since a null one
    // means removal.
    const QIcon icon = QIcon(QPixmap(16, 16));
    // Not bound and with an empty tooltip: the icon alone.
    QVERIFY(m_tray->ApplyIcon(icon));
    QCOMPARE(m_log.calls.back().flags, std::uint32_t(NifIcon));

    // A window without a message (or a message without a window) still asks for no events.
    m_tray->BindWindow(&m_window, 0);
    QVERIFY(m_tray->ApplyIcon(icon, "提示"));
    QCOMPARE(m_log.calls.back().flags, std::uint32_t(NifIcon | NifTip));
    QCOMPARE(m_log.calls.back().tipUtf8, std::string("提示"));
    m_tray->BindWindow(nullptr, TrayCallbackMessage);
    // Without a tooltip argument the earlier one stays in the record, so NifTip is still set.
    QVERIFY(m_tray->ApplyIcon(icon));
    QCOMPARE(m_log.calls.back().flags, std::uint32_t(NifIcon | NifTip));

    // The removal carries no icon flag.
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    QVERIFY(m_tray->ApplyIcon(QIcon()));
    QCOMPARE(m_log.calls.back().action, NotifyIconAction::Delete);
    // The removal clears only the icon; the tooltip and the binding stay in the record and keep
    // their flags.
    QCOMPARE(m_log.calls.back().flags, std::uint32_t(NifTip | NifMessage));
}

void TrayIconTest::failedAddIsTriedAgainAsAnAdd()
{
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    m_log.answers = {false};
    std::string error;
    QVERIFY(!m_tray->SetIconResource(res::IDR_MAINFRAME, &error));
    QCOMPARE(error, std::string("refused"));
    QVERIFY(!m_tray->IconShown());

    // The queue is empty again, so this call succeeds. It is an Add because the refused one left
    // the icon as not shown.
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    QCOMPARE(m_log.calls.size(), 2u);
    QCOMPARE(m_log.calls[1].action, NotifyIconAction::Add);
    QVERIFY(m_tray->IconShown());
}

void TrayIconTest::failedModifyForgetsTheIcon()
{
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    m_log.answers = {false};
    // The calls are Add, a refused Modify, then Add again. If the icon still counted as shown, the
    // third would be another Modify for an icon the shell has just refused to change.
    QVERIFY(!m_tray->SetIconResource(res::IDR_MAINFRAME));
    QCOMPARE(m_log.calls[1].action, NotifyIconAction::Modify);
    QVERIFY(!m_tray->IconShown());
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    QCOMPARE(m_log.calls[2].action, NotifyIconAction::Add);
}

void TrayIconTest::removalForgetsTheIconAndNeedsNoCallWithoutOne()
{
    QVERIFY(m_tray->SetIconResource(0)); // nothing to remove: no call
    QVERIFY(m_log.calls.empty());

    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    QVERIFY(m_tray->SetIconResource(0));
    QCOMPARE(m_log.calls.size(), 2u);
    QCOMPARE(m_log.calls[1].action, NotifyIconAction::Delete);
    QVERIFY(!m_tray->IconShown());

    // Even a refused removal forgets the icon.
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    m_log.answers = {false};
    QVERIFY(!m_tray->SetIconResource(0));
    QVERIFY(!m_tray->IconShown());
    QVERIFY(m_tray->SetIconResource(0));
    // Add, Delete, Add and the refused Delete make four; the last SetIconResource(0) succeeds
    // without a call.
    QCOMPARE(m_log.calls.size(), 4u);
}

void TrayIconTest::missingIconResourceFailsAndKeepsTheIcon()
{
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    std::string error;
    // The missing resource is noticed before anything changes: the shell gets no call beyond the
    // first Add, and the shown icon and its tooltip stay.
    QVERIFY(!m_tray->SetIconResource(9999, &error));
    QVERIFY(!error.empty());
    QCOMPARE(m_log.calls.size(), 1u);
    QVERIFY(m_tray->IconShown());
    QCOMPARE(m_tray->Tooltip(), std::string("PELRIN串口服务器管理系统"));
}

void TrayIconTest::destructionRemovesAShownIconOnly()
{
    m_tray.reset(); // never shown: nothing to remove
    QVERIFY(m_log.calls.empty());

    // Called by hand, since the reset above left no tray icon to work with.
    init();
    QVERIFY(m_tray->SetIconResource(res::IDR_MAINFRAME));
    m_tray.reset();
    // The Add and the Delete from the destructor, readable here because the log belongs to the
    // test and not to the shell.
    QCOMPARE(m_log.calls.size(), 2u);
    QCOMPARE(m_log.calls.back().action, NotifyIconAction::Delete);
}

void TrayIconTest::tooltipIsCutWithoutSplittingACharacter_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("expectedBytes");
    // Lengths count GBK bytes: 6 ASCII letters and 9 Chinese characters of 2 bytes make 24, which
    // fits uncut.
    QTest::newRow("short") << QStringLiteral("PELRIN串口服务器管理系统") << 24;
    // 40 Chinese characters are 80 bytes: 31 of them (62 bytes) fit before the zero.
    QTest::newRow("chinese") << QString(40, QChar(0x4E32)) << 62;
    // One ASCII byte first: 1 + 31 × 2 = 63 bytes, the whole room.
    QTest::newRow("ascii first") << QStringLiteral("a") + QString(40, QChar(0x4E32)) << 63;
    QTest::newRow("ascii") << QString(100, QLatin1Char('x')) << 63;
}

void TrayIconTest::tooltipIsCutWithoutSplittingACharacter()
{
    QFETCH(QString, tip);
    QFETCH(int, expectedBytes);
    QVERIFY(m_tray->ApplyIcon(QIcon(QPixmap(16, 16)), tip.toUtf8().constData()));
    const std::vector<char>& bytes = m_log.tipBytes;
    QCOMPARE(int(std::strlen(bytes.data())), expectedBytes);
    // The result must be a plain prefix of the GBK text. For "chinese", 80 bytes are cut to 62;
    // taking 63 would leave the first half of the 32nd character at the end.
    const std::string expected = gbk::FromUtf8(tip.toStdString()).substr(0, expectedBytes);
    QCOMPARE(std::string(bytes.data()), expected);
    // The last byte of the field stays zero even when the text fills all the room before it.
    QCOMPARE(bytes[NotifyIconTipSize - 1], '\0');
}

void TrayIconTest::notificationsOtherThanTheTwoAreIgnored_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<unsigned>("event");
    QTest::newRow("other icon, double-click") << 157u << unsigned(TrayLeftDoubleClick);
    // 128 names the icon's resources, but notifications carry the record's id, 156, so this one
    // counts as another icon's.
    QTest::newRow("other icon, right-up") << 128u << unsigned(TrayRightButtonUp);
    QTest::newRow("single click") << 156u << unsigned(TrayLeftButtonUp);
    QTest::newRow("left press") << 156u << 0x0201u;
    // Only the release of the right button opens the menu, not the press.
    QTest::newRow("right press") << 156u << 0x0204u;
    QTest::newRow("mouse move") << 156u << 0x0200u;
    QTest::newRow("middle click") << 156u << unsigned(TrayMiddleButtonUp);
}

void TrayIconTest::notificationsOtherThanTheTwoAreIgnored()
{
    QFETCH(unsigned, id);
    QFETCH(unsigned, event);
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    // The message is the right one, so the 0 comes from the tray icon's own check of id and event,
    // not from FakeWindow.
    QCOMPARE(m_window.OnTrayMessage(TrayCallbackMessage, id, event), 0);
    QVERIFY(m_window.commands.empty());
    QVERIFY(ActiveMenu() == nullptr);
}

void TrayIconTest::doubleClickSendsTheFirstCommand()
{
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    // No icon has been shown here: handling a notification needs the bound window and the matching
    // id, not a shown icon.
    QCOMPARE(m_window.OnTrayMessage(TrayCallbackMessage, 156, TrayLeftDoubleClick), 1);
    QCOMPARE(m_window.commands, std::vector<int>{res::ID_OPEN_WINDOW});
}

void TrayIconTest::rightClickOpensTheMenuAtTheCursor()
{
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    const QPoint cursor(120, 90);
    QCursor::setPos(cursor);
    QStringList texts;
    QString defaultText;
    QPoint shownAt;
    bool bold = false;
    // Queued before the notification is sent, because OnTrayMessage returns only after the menu
    // has closed. The lambda runs in the event loop that serves the open menu, reads what can be
    // seen only then, and closes the menu with its click; without it the call below would keep
    // waiting.
    QTimer::singleShot(0, this, [&] {
        QMenu* menu = ActiveMenu();
        QVERIFY(menu);
        for (const QAction* action : menu->actions()) {
            texts << action->text();
        }
        defaultText = menu->defaultAction() ? menu->defaultAction()->text() : QString();
        bold = menu->defaultAction() == menu->actions().front();
        shownAt = menu->pos();
        QAction* exit = menu->actions().back();
        // actionGeometry() is in the menu's own coordinates, the same that mouseClick() expects,
        // so the place of the menu on the screen doesn't matter.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
    });
    QCOMPARE(m_window.OnTrayMessage(TrayCallbackMessage, 156, TrayRightButtonUp), 1);
    QCOMPARE(texts, (QStringList{QStringLiteral("打开"), QStringLiteral("关于.."),
                                 QStringLiteral("退出程序")}));
    QCOMPARE(defaultText, QStringLiteral("打开"));
    QVERIFY(bold);
    QCOMPARE(shownAt, cursor);
    QCOMPARE(m_window.commands, std::vector<int>{res::ID_TRAY_EXIT});
    QVERIFY(ActiveMenu() == nullptr);
}

void TrayIconTest::dismissedMenuSendsNothing()
{
    m_tray->BindWindow(&m_window, TrayCallbackMessage);
    QTimer::singleShot(0, this, [] {
        QMenu* menu = ActiveMenu();
        QVERIFY(menu);
        menu->close();
    });
    // The result is still 1: the notification was handled, although no command came of it.
    QCOMPARE(m_window.OnTrayMessage(TrayCallbackMessage, 156, TrayRightButtonUp), 1);
    QVERIFY(m_window.commands.empty());
}

void TrayIconTest::desktopShellMapsActivations_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<unsigned>("event");
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << unsigned(TrayRightButtonUp);
    QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick)
                                  << unsigned(TrayLeftDoubleClick);
    // A single click becomes the left button's release, which the tray icon ignores, so it neither
    // opens the window nor the menu.
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << unsigned(TrayLeftButtonUp);
    QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick) << unsigned(TrayMiddleButtonUp);
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << 0u;
}

void TrayIconTest::desktopShellMapsActivations()
{
    QFETCH(int, reason);
    QFETCH(unsigned, event);
    QCOMPARE(QtTrayShell::TrayEventOf(static_cast<QSystemTrayIcon::ActivationReason>(reason)),
             event);
}

// Fails at its first check on a desktop that does have a notification area, so it has to run on
// the offscreen platform.
void TrayIconTest::desktopShellWithoutATrayRefusesTheAdd()
{
    // The offscreen desktop has no notification area, like a desktop without a tray host.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    CTrayIcon tray(res::IDR_TRAY_MENU, std::make_unique<QtTrayShell>());
    tray.BindWindow(&m_window, TrayCallbackMessage);
    std::string error;
    QVERIFY(!tray.SetIconResource(res::IDR_MAINFRAME, &error));
    QCOMPARE(QString::fromStdString(error), QStringLiteral("此桌面没有通知区域（系统托盘）"));
    QVERIFY(!tray.IconShown());
    // Nothing to remove afterwards, so no error either.
    QVERIFY(tray.SetIconResource(0));
}

void TrayIconTest::desktopShellRefusesTheChangeOnceTheTrayHasGone()
{
    bool trayThere = true;
    // The probe takes the place of the desktop's answer and reads the variable by reference, so
    // changing trayThere makes the tray come and go. It is static, so it isn't tied to the one
    // shell made below.
    QtTrayShell::SetAvailabilityProbe([&] { return trayThere; });
    CTrayIcon tray(res::IDR_TRAY_MENU, std::make_unique<QtTrayShell>());
    tray.BindWindow(&m_window, TrayCallbackMessage);
    QVERIFY(tray.SetIconResource(res::IDR_MAINFRAME));
    QVERIFY(tray.IconShown());

    trayThere = false;
    std::string error;
    // Same outcome as a Modify refused by FakeShell: the error reaches the caller and the icon no
    // longer counts as shown.
    QVERIFY(!tray.SetIconResource(res::IDR_MAINFRAME, &error));
    QCOMPARE(QString::fromStdString(error), QStringLiteral("此桌面没有通知区域（系统托盘）"));
    QVERIFY(!tray.IconShown());

    // A tray that comes back takes the icon again, as a new one.
    trayThere = true;
    QVERIFY(tray.SetIconResource(res::IDR_MAINFRAME, &error));
    QVERIFY(tray.IconShown());
    QtTrayShell::SetAvailabilityProbe({});
}

// Makes the QApplication that icons and menus need, then runs the private slots. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TrayIconTest)
#include "TrayIconTest.moc"
