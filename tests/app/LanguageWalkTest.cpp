// Walks the window in one language (built once per language, WALK_ENGLISH 0 or 1): every
// menu, the toolbar, the panes, both lists, the dialogs, the tray's and the port list's
// menus, the message boxes and log lines the commands give without a device. Under English
// no Chinese character is left in any text a user sees; under Chinese no text is English
// from the translation, so the original Chinese texts stand.
#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "app/tray/QtTrayShell.h"
#include "controls/CCoolTabCtrl.h"
#include "controls/DialogBuilder.h"
#include "controls/ListCtrl.h"
#include "controls/MenuBuilder.h"
#include "controls/TabLayout.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/CPasswordDlg.h"
#include "resources/DialogTemplates.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"
#include "tests/support/BusSession.h"
#include "tests/support/TempDir.h"
#include "uicommon/MessageBox.h"
#include "vports/PortTable.h"
#include "vports/ui/CAddPortDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <cstring>
#include <unistd.h>

namespace {

// Gathers the strings the window shows and judges them by the one language fixed at compile time.
// Texts and CollectAction collect from widgets and menus, message box handlers collect from boxes,
// and Check rejects what belongs to the other language; CheckLayout measures the dialogs. All
// tests share the application, bus session and working directory that initTestCase sets up. Tests
// that show the port list return to the device list, and those that install a message box handler
// remove it before they judge what it collected.
constexpr bool English = WALK_ENGLISH;

// Every text a user can see in that action and its menu, if it has one.
void CollectAction(const QAction* action, QStringList& texts)
{
    texts << action->text() << action->toolTip() << action->statusTip();
    if (const QMenu* menu = action->menu()) {
        texts << menu->title();
        // The recursion goes down through submenus and ends at actions without a menu.
        for (const QAction* item : menu->actions()) {
            CollectAction(item, texts);
        }
    }
}

// Every text a user can see in that widget and the widgets inside it.
QStringList Texts(const QWidget* root)
{
    QStringList texts;
    // findChildren leaves out the widget it is called on, so the list starts with the root.
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<QWidget*>()) {
        widgets << child;
    }
    for (const QWidget* w : widgets) {
        texts << w->windowTitle() << w->toolTip() << w->statusTip() << w->whatsThis();
        for (const QAction* action : w->actions()) {
            CollectAction(action, texts);
        }
        // Each widget takes the first branch that fits. Push buttons and radio buttons both go
        // through QAbstractButton.
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts << button->text();
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            texts << group->title();
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            // Typed content is the user's data, so just the placeholder is collected.
            texts << edit->placeholderText();
        } else if (const auto* log = qobject_cast<const QPlainTextEdit*>(w)) {
            // Splitting makes each log line an entry of its own. Check compares whole entries
            // under Chinese, and the port test counts matching entries; one block of text would
            // defeat both.
            texts << log->toPlainText().split('\n');
        } else if (const auto* table = qobject_cast<const QTableWidget*>(w)) {
            for (int i = 0; i < table->columnCount(); ++i) {
                if (const QTableWidgetItem* header = table->horizontalHeaderItem(i)) {
                    texts << header->text();
                }
            }
            // The cells are data, but their tooltips and the state column are the window's.
            for (int row = 0; row < table->rowCount(); ++row) {
                for (int column = 0; column < table->columnCount(); ++column) {
                    if (const QTableWidgetItem* cell = table->item(row, column)) {
                        texts << cell->toolTip();
                    }
                }
            }
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            // The iterator also visits items under collapsed branches. It takes a non-const tree,
            // hence the cast, though nothing is changed.
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
                texts << (*it)->text(0) << (*it)->toolTip(0);
            }
        } else if (const auto* tabs = qobject_cast<const CCoolTabCtrl*>(w)) {
            for (int i = 0; i < tabs->PageCount(); ++i) {
                texts << const_cast<CCoolTabCtrl*>(tabs)->PageAt(i)->text;
            }
        } else if (const auto* menuBar = qobject_cast<const QMenuBar*>(w)) {
            for (const QAction* action : menuBar->actions()) {
                CollectAction(action, texts);
            }
        }
    }
    // A null QString compares equal to an empty one, so this drops both. An empty result then
    // means that no text was found, which Check treats as a failure.
    texts.removeAll(QString());
    return texts;
}

bool HasChinese(const QString& text)
{
    // The ranges cover CJK punctuation, ideographs, compatibility ideographs and full-width forms.
    // A full-width colon (U+FF1A) left in an English sentence therefore counts as Chinese, while a
    // text such as COM77 does not. The expression is static, so it is built once.
    static const QRegularExpression Cjk(QStringLiteral(
        "[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(Cjk);
}

// The translations of the committed file that are no source text themselves (the window's
// own English texts, such as the add-port dialog's "OK", are sources), without their line
// ends.
QSet<QString> EnglishTexts()
{
    // PELRIN_SOURCE_DIR must name the root of the source tree. If the file cannot be opened the
    // set stays empty, and initTestCase stops the run on its size.
    QFile file(qEnvironmentVariable("PELRIN_SOURCE_DIR") +
               QStringLiteral("/resources/translations/pelrin_en.ts"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QXmlStreamReader xml(&file);
    QSet<QString> english;
    QSet<QString> sources;
    QString source;
    // readNextStartElement returns false at an end tag as well as at the end of the document. The
    // atEnd test keeps the loop going past end tags, and it also ends the loop after a parse
    // error.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QStringLiteral("source")) {
            // Both sets hold trimmed texts and Check trims as well, so a line end in the
            // translation file does not spoil a match.
            source = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            sources << source;
        } else if (xml.isStartElement() && xml.name() == QStringLiteral("translation")) {
            const QString translation =
                xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            english << translation;
        } else if (!xml.isStartElement()) {
            xml.readNext();
        }
    }
    return english - sources;
}

// Shows the window and waits until the platform has mapped it. With PELRIN_WALK_GRAB_DIR set it
// also saves what the window draws there, as NAME.png under Chinese and NAME-en.png under English.
bool ShowAndGrab(QWidget* window, const char* name)
{
    window->show();
    // The limit is in milliseconds, so a slow display gets up to 30 seconds.
    if (!QTest::qWaitForWindowExposed(window, 30000)) {
        return false;
    }
    const QString dir = qEnvironmentVariable("PELRIN_WALK_GRAB_DIR");
    // A picture that cannot be saved gives false just as an unexposed window does, so the callers'
    // checks report a bad directory too.
    return dir.isEmpty() ||
           window->grab().save(
               QStringLiteral("%1/%2%3.png")
                   .arg(dir, QLatin1String(name), English ? QStringLiteral("-en") : QString()));
}

} // namespace

class LanguageWalkTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared. The port test leaves an entry in
    // g_deviceTable, so a test that expects no device belongs before it.
    void initTestCase();
    void cleanupTestCase();

    void mainWindowAndItsMenus();
    void bothLists();
    void commandsWithoutADevice();
    void dialogs();
    void dialogsRefusingTheirInput();
    void portAddedStartedStoppedDeleted();
    void standardButtons();

private:
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    // Fails naming every text that is not of the walked language.
    void Check(const QStringList& texts, const char* where);
    // Fails unless every label, button and radio button of the dialog shows its text whole and
    // every control lies inside it; under Chinese the dialog also keeps its template's size.
    void CheckLayout(const QWidget* dialog, int templateId, const char* where);

    TempDir* m_dir = nullptr;
    BusSession* m_bus = nullptr;
    CPELRINApp* m_app = nullptr;
    // Used by the Chinese walk alone; the English walk looks for Chinese characters instead.
    QSet<QString> m_english;
};

void LanguageWalkTest::initTestCase()
{
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
    // Damaged data files, so the logs start with what the window says about them.
    for (const char* file : {"VCom.inf", "namecom.inf"}) {
        // Written after the change of directory and before InitInstance, so that the application
        // finds these files when it starts. commandsWithoutADevice later looks for both names in
        // the logs.
        QFile damaged(QString::fromLatin1(file));
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write("abc", 3) == 3);
    }
    m_english = EnglishTexts();
    // With an empty set the Chinese walk would accept any text, so too few translations stop the
    // run here.
    QVERIFY2(m_english.size() > 100, "the translation file cannot be read");
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    m_app = new CPELRINApp;
    // Chosen before InitInstance so that start-up, with its first log lines, already runs in the
    // walked language.
    m_app->SetLanguage(English ? pelrin::Language::English : pelrin::Language::Chinese);
    QVERIFY(m_app->InitInstance());
}

void LanguageWalkTest::cleanupTestCase()
{
    // Clears a handler that a test stopped by a failed check may have left, before the application
    // shuts down.
    SetMessageBoxHandler({});
    delete m_app;
    delete m_bus;
    delete m_dir;
}

void LanguageWalkTest::Check(const QStringList& texts, const char* where)
{
    // Without this a collection that found nothing would pass as correct.
    QVERIFY2(!texts.isEmpty(), where);
    QStringList wrong;
    for (const QString& text : texts) {
        // The two directions differ. Under English a single Chinese character is enough to reject
        // a text; under Chinese the whole trimmed text must equal a known translation. An English
        // phrase inside a longer Chinese line is not caught here, so the port test looks for one
        // separately.
        if (English ? HasChinese(text) : m_english.contains(text.trimmed())) {
            wrong << text;
        }
    }
    // By default a failed QVERIFY2 returns from this method alone. The test is marked as failed,
    // but the calling slot carries on with its next line.
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(where, wrong.join(" | "))));
}

void LanguageWalkTest::CheckLayout(const QWidget* dialog, int templateId, const char* where)
{
    QStringList cut;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // The text is measured in the label's own font, since a label cuts off what does not fit.
        if (label->width() < label->fontMetrics().horizontalAdvance(label->text())) {
            cut << label->text();
        }
    }
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        QString shown = button->text();
        // In button text a single & marks the shortcut letter and && stands for a real one. The
        // placeholder keeps the real one through the removal: "A&&B &C" becomes "A&B C", the text
        // as drawn.
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        if (button->width() < button->fontMetrics().horizontalAdvance(shown)) {
            cut << button->text();
        }
    }
    for (const QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
        // The size hint includes the round indicator and its gap, which the width of the text
        // alone would miss.
        if (radio->width() < radio->sizeHint().width()) {
            cut << radio->text();
        }
    }
    // Direct children only, because geometry is relative to the parent; the inner parts of a combo
    // box use other coordinates.
    for (const QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!dialog->rect().contains(control->geometry())) {
            cut << control->objectName() + QStringLiteral(" outside");
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(where, cut.join(" | "))));
    // The template is used without a null check, so callers must pass an id that
    // FindDialogTemplate knows.
    const res::DialogTemplate& t = *res::FindDialogTemplate(templateId);
    const DialogUnits units(dialog->font());
    // The height must match the template in both languages. Longer English texts may make a dialog
    // wider, never taller or narrower.
    QCOMPARE(dialog->height(), units.Y(t.height));
    if (English) {
        QVERIFY(dialog->width() >= units.X(t.width));
    } else {
        QCOMPARE(dialog->width(), units.X(t.width));
    }
}

void LanguageWalkTest::mainWindowAndItsMenus()
{
    // Opens the branches for the saved picture; Texts would read collapsed items anyway.
    Frame()->NavigationTree()->expandAll();
    QVERIFY(ShowAndGrab(Frame(), "walk-main-window"));
    QStringList texts = Texts(Frame());
    // The menus the window builds when they are asked for: the tray's and the port list's.
    for (const int id : {res::IDR_TRAY_MENU, res::IDR_PORT_MENU}) {
        // The menu is built without a parent, so the unique_ptr is what deletes it at the end of
        // each round.
        std::unique_ptr<QMenu> menu(BuildPopupMenu(res::FindMenu(id)->popups[0], nullptr, {}));
        texts << menu->title();
        for (const QAction* action : menu->actions()) {
            CollectAction(action, texts);
        }
    }
    // Check can only reject the wrong language. This exact title shows that the expected text is
    // really there.
    QVERIFY(texts.contains(English
                               ? QStringLiteral("Untitled - PELRIN Serial Device Server Manager")
                               : QStringLiteral("无标题 - PELRIN串口服务器管理系统")));
    Check(texts, "main window");

    // A toolbar button is not named as a menu of the menu bar is.
    QStringList menus;
    for (const QAction* menu : Frame()->menuBar()->actions()) {
        // Removes the shortcut marks so that bare names are compared: "View(&V)" becomes "View(V)"
        // and then "View". The text is a copy, so the menu itself is unchanged.
        menus << menu->text().remove(QLatin1Char('&')).remove(QRegularExpression("\\(.\\)"));
    }
    for (const QAction* button : Frame()->ToolBar()->actions()) {
        QVERIFY2(!menus.contains(button->text().trimmed()), qPrintable(button->text()));
    }
}

void LanguageWalkTest::bothLists()
{
    // Every heading shows whole in the walked language.
    const auto uncut = [this](const char* where) {
        const ListCtrl* list = Frame()->View()->List();
        QStringList cut;
        for (int i = 0; i < list->columnCount(); ++i) {
            // The size hint is the width the header needs for its content, so a narrower column
            // would cut the heading.
            if (list->columnWidth(i) < list->horizontalHeader()->sectionSizeHint(i)) {
                cut << list->horizontalHeaderItem(i)->text();
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(where, cut.join(" | "))));
    };
    Frame()->View()->ShowPortList();
    Check(Texts(Frame()->View()), "port list");
    // Runs after each switch because both views use the same list control, and their headings and
    // widths differ.
    uncut("port list headings");
    Frame()->View()->ShowDeviceList();
    Check(Texts(Frame()->View()), "device list");
    uncut("device list headings");
}

void LanguageWalkTest::commandsWithoutADevice()
{
    QStringList boxes;
    // The handler writes to a local list by reference, so it has to be removed before this method
    // ends. Each box adds two entries, its text and its caption.
    SetMessageBoxHandler([&](const MessageBoxRequest& box) { boxes << box.text << box.caption; });
    // Reports no tray whatever the desktop offers, so the hide command takes the same path on
    // every machine. The empty probe set further down undoes this.
    QtTrayShell::SetAvailabilityProbe([] { return false; });
    for (const int id : {res::ID_SEARCH, res::ID_DEVICE_SETTINGS, res::ID_VIEW_DEVICE_PARAMS,
                         res::ID_RESET_DEVICE, res::ID_WEB_SETTING, res::ID_HIDE_TO_TRAY}) {
        Frame()->OnCmdMsg(id);
    }
    // The delete command is given while the port list is shown, so it meets a list without a port
    // to delete.
    Frame()->View()->ShowPortList();
    Frame()->OnCmdMsg(res::ID_DELETE_PORT);
    Frame()->View()->ShowDeviceList();
    QtTrayShell::SetAvailabilityProbe({});
    SetMessageBoxHandler({});
    QVERIFY(!boxes.isEmpty());
    Check(boxes, "message boxes");
    const QStringList logs = Texts(Frame()->findChild<CCoolTabCtrl*>());
    // The two tab captions alone make two entries, so there must be more for log lines to be among
    // them.
    QVERIFY(logs.size() > 2);
    QVERIFY(logs.join('\n').contains(QStringLiteral("VCom.inf")));
    QVERIFY(logs.join('\n').contains(QStringLiteral("namecom.inf")));
    Check(logs, "logs");
}

void LanguageWalkTest::dialogs()
{
    // Zeroes the whole block first, so the fields not filled below hold zero and not leftover
    // bytes.
    ConverterSettings block{};
    std::strcpy(block.ipText, "127.0.1.1");
    std::strcpy(block.maskText, "255.0.0.0");
    std::strcpy(block.gatewayText, "127.0.0.1");
    DeviceNameTable names;
    CDevInf settings(block, names, Frame());
    Check(Texts(&settings), "device settings");
    CheckLayout(&settings, res::IDD_DEVICE_SETTINGS, "device settings");
    // Shown as the command shows it, with its fields filled from the block.
    bool settingsShown = false;
    // exec blocks in an event loop of its own, so the work is queued beforehand and runs inside
    // that loop. The reject call comes whether or not the picture succeeded, because without it
    // exec would not return.
    QTimer::singleShot(0, this, [&] {
        settingsShown = ShowAndGrab(&settings, "walk-device-settings");
        settings.reject();
    });
    settings.exec();
    // Checked out here because a failed QVERIFY in the lambda would leave just the lambda.
    QVERIFY(settingsShown);
    CPasswordDlg password(Frame());
    Check(Texts(&password), "password");
    CheckLayout(&password, res::IDD_PASSWORD, "password");
    QVERIFY(ShowAndGrab(&password, "walk-password"));
    password.hide();
    CAddPortDlg addPort(Frame());
    Check(Texts(&addPort), "add port");
    CheckLayout(&addPort, res::IDD_ADD_PORT, "add port");
    QVERIFY(ShowAndGrab(&addPort, "walk-add-port"));
    addPort.hide();
    CAboutDlg about(Frame());
    Check(Texts(&about), "about");
    CheckLayout(&about, res::IDD_ABOUTBOX, "about");
    QVERIFY(ShowAndGrab(&about, "walk-about"));
    about.hide();
}

void LanguageWalkTest::dialogsRefusingTheirInput()
{
    QStringList boxes;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) { boxes << box.text << box.caption; });
    CPasswordDlg password(Frame());
    // Controls are found by object name, "ctl" followed by the template id, and ctl1 is the OK
    // button. Only this one field is filled, which the dialog must refuse.
    password.findChild<QLineEdit*>(QStringLiteral("ctl1028"))->setText(QStringLiteral("a"));
    QTest::mouseClick(password.findChild<QPushButton*>(QStringLiteral("ctl1")), Qt::LeftButton);
    CAddPortDlg addPort(Frame());
    QTest::mouseClick(addPort.findChild<QPushButton*>(QStringLiteral("ctl1")), Qt::LeftButton);
    SetMessageBoxHandler({});
    // Two refusals with a text and a caption each make four entries; another number means a
    // missing or an extra box.
    QCOMPARE(boxes.size(), 4);
    Check(boxes, "dialog refusals");
}

void LanguageWalkTest::portAddedStartedStoppedDeleted()
{
    // A client port towards a loopback port nobody listens on: the bridge keeps retrying.
    std::memset(&g_deviceTable, 0, sizeof g_deviceTable);
    std::strcpy(g_deviceTable.entries[0].ipText, "127.0.0.1");
    // With a count of 1, entry 0 is the only live one, and it supplies the row clicked in the
    // dialog below.
    g_deviceTable.count = 1;
    QStringList boxes;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) { boxes << box.text << box.caption; });
    bool driven = false;
    // The command runs the dialog modally and returns after it closes, so the input is queued
    // first and finds the dialog as the active modal widget.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<CAddPortDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* devices = dialog->findChild<ListCtrl*>(QStringLiteral("ctl1018"));
        // Item views take mouse events on their viewport, so the click goes there, at the centre
        // of the cell in row 0, column 2.
        QTest::mouseClick(devices->viewport(), Qt::LeftButton, {},
                          devices->visualRect(devices->model()->index(0, 2)).center());
        dialog->findChild<QComboBox*>(QStringLiteral("ctl1024"))
            ->setCurrentText(QStringLiteral("COM77"));
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl1021"))->setText(QStringLiteral("1"));
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
        // Reached only when the lambda got past its own check and the OK click, so the test below
        // can tell that the dialog was really driven.
        driven = true;
    });
    Frame()->OnCmdMsg(res::ID_ADD_PORT);
    QVERIFY(driven);
    QCOMPARE(g_portTable.Count(), 1);

    // Selects the first row by a real click. It is repeated before each command so that none of
    // them relies on the selection outliving an update of the list.
    const auto selectPort = [this] {
        ListCtrl* list = Frame()->View()->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 1)).center());
    };
    selectPort();
    Frame()->OnCmdMsg(res::ID_START_BRIDGE);
    // The bridge's failure reaches the port log and the row's tooltip with the system's
    // reason in the interface's language.
    Frame()->View()->ShowPortList();
    const QString refused =
        English ? QStringLiteral("Connection refused") : QStringLiteral("连接被拒绝");
    QStringList texts = Texts(Frame());
    QDeadlineTimer deadline(30000);
    // Two entries are expected, the log line and the tooltip. qWait runs the event loop between
    // looks, so events queued for the window are delivered; a plain sleep would hold them up.
    while (texts.filter(refused).size() < 2 && !deadline.hasExpired()) {
        QTest::qWait(20);
        texts = Texts(Frame());
    }
    QVERIFY2(texts.filter(refused).size() >= 2, qPrintable(texts.join(" | ")));
    // Needed besides Check, which would let the English reason pass inside a longer Chinese line.
    if (!English) {
        QVERIFY2(texts.filter(QStringLiteral("Connection refused")).isEmpty(),
                 qPrintable(texts.join(" | ")));
    }
    Check(texts, "port started");
    selectPort();
    Frame()->OnCmdMsg(res::ID_STOP_BRIDGE);
    selectPort();
    Frame()->OnCmdMsg(res::ID_DELETE_PORT);
    SetMessageBoxHandler({});
    QCOMPARE(g_portTable.Count(), 0);
    Check(Texts(Frame()->findChild<CCoolTabCtrl*>()), "port log");
    // These commands need not open a box, and Check fails on an empty list, so it is called only
    // when something was collected.
    if (!boxes.isEmpty()) {
        Check(boxes, "port boxes");
    }
    Frame()->View()->ShowDeviceList();
}

void LanguageWalkTest::standardButtons()
{
    // The box is never shown: its constructor already creates the buttons, which is enough to read
    // their texts.
    QMessageBox box(QMessageBox::NoIcon, ApplicationCaption(), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel, Frame());
    const QString ok = box.button(QMessageBox::Ok)->text();
    QCOMPARE(ok, English ? QStringLiteral("OK") : QStringLiteral("确定"));
    Check(Texts(&box), "standard buttons");
}

QTEST_MAIN(LanguageWalkTest)
#include "LanguageWalkTest.moc"
