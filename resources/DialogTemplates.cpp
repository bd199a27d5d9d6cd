/*
 * Describes five dialogs as constant tables and finds them by id. Each dialog has an array of
 * controls, some combos in it point on to arrays of list items, and one table at the end joins the
 * control arrays to a caption, a size and a font. A caller takes an entry from FindDialogTemplate,
 * builds its widgets from it and passes the texts through DialogText for display. The tables have
 * static storage, so the spans and pointers in them stay valid for the whole run.
 */
#include "resources/DialogTemplates.h"

#include "resources/ResourceIds.h"

#include <QCoreApplication>

namespace res {
namespace {

// This name has to equal a key that InstallFontSubstitutes registers; with another spelling the
// substitution would no longer apply to the dialogs.
constexpr const char* Font = "宋体";
// Labels, icons and group boxes share this id (-1), so it cannot be used to find one of them.
constexpr int S = IDC_STATIC;
using K = ControlKind;

// The texts double as translation keys, and the About box's test compares two of them letter by
// letter, so a changed text has to change in the translation file and in the test as well.
constexpr ControlTemplate About[] = {
    {S, K::Icon, nullptr, 11, 17, 20, 20},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "PELRIN 2.1 版"), 40, 12, 119, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "seriral device manger"), 40, 23, 148, 8},
    {1, K::DefaultPushButton, QT_TRANSLATE_NOOP("DialogTemplates", "确定"), 182, 7, 50, 14},
};

// The list takes 642 x 478 of the template's 649 x 484 units, which leaves 7 units free at the
// right and 6 at the bottom.
constexpr ControlTemplate FormView[] = {
    {IDC_MAIN_LIST, K::ListView, nullptr, 0, 0, 642, 478},
};

// Items without QT_TRANSLATE_NOOP are not collected for translation; DialogText hands such a text
// back as it stands when it finds no translation.
constexpr const char* Dhcp[] = {"ENABLE", "DISABLE"};
constexpr const char* WorkModes[] = {"TCP Server", "TCP Client", "UDP"};
// The combo that uses this list has no Sorted flag, so the order here is the order shown: index 0
// is "600" and index 8 is "115200". Inserting a rate shifts the index of those after it.
constexpr const char* BaudRates[] = {"600",   "1200",  "2400",  "4800",  "9600",
                                     "19200", "38400", "57600", "115200"};
// The index is not the value: index 0 means "6" and index 2 means "8".
constexpr const char* DataBits[] = {"6", "7", "8"};
// The only item list here with translatable texts. After translation the shown text differs by
// language, while the index stays the same.
constexpr const char* Parity[] = {
    QT_TRANSLATE_NOOP("DialogTemplates", "无"), QT_TRANSLATE_NOOP("DialogTemplates", "奇"),
    QT_TRANSLATE_NOOP("DialogTemplates", "偶"), QT_TRANSLATE_NOOP("DialogTemplates", "标志"),
    QT_TRANSLATE_NOOP("DialogTemplates", "空格")};
// Index 0 is "1", so the index is one less than the number shown.
constexpr const char* StopBits[] = {"1", "2"};

// Labels stand left of their fields, right-aligned up to the fields' column.
constexpr ControlTemplate DeviceSettings[] = {
    {S, K::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "信息"), 7, 2, 245, 47},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "设备型号："), 12, 16, 57, 8, RightAligned},
    {1010, K::Edit, nullptr, 71, 13, 54, 14},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "设备名称："), 12, 32, 57, 8, RightAligned},
    {1011, K::Edit, nullptr, 71, 29, 71, 14},
    {S, K::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "网络参数"), 7, 52, 245, 160},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "IP地址："), 12, 64, 57, 8, RightAligned},
    {1006, K::IpAddress, nullptr, 71, 61, 91, 15},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "子网掩码："), 12, 81, 57, 8, RightAligned},
    {1007, K::IpAddress, nullptr, 71, 78, 91, 15},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "默认网关："), 12, 97, 57, 8, RightAligned},
    {1008, K::IpAddress, nullptr, 71, 94, 90, 15},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "DHCP："), 12, 113, 57, 8, RightAligned},
    {1015, K::DropListCombo, nullptr, 71, 111, 55, 38, NoFlags, Dhcp},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "（自动获取IP地址）"), 130, 113, 90, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "工作方式："), 12, 128, 57, 8, RightAligned},
    {1022, K::DropListCombo, nullptr, 71, 126, 55, 56, NoFlags, WorkModes},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "本地端口："), 12, 144, 57, 8, RightAligned},
    {1012, K::Edit, nullptr, 71, 141, 54, 14},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "远程IP："), 12, 161, 57, 8, RightAligned},
    {1013, K::IpAddress, nullptr, 71, 158, 91, 15},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "远程端口："), 12, 178, 57, 8, RightAligned},
    {1014, K::Edit, nullptr, 71, 175, 34, 14, DigitsOnly},
    {1037, K::RadioButton, QT_TRANSLATE_NOOP("DialogTemplates", "普通模式"), 27, 196, 46, 10,
     GroupStart},
    {1036, K::RadioButton, QT_TRANSLATE_NOOP("DialogTemplates", "Tarvik控件模式"), 97, 196, 78, 10},
    {S, K::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "串口参数"), 7, 223, 245, 107},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "波特率："), 12, 234, 57, 8, RightAligned},
    {1017, K::DropListCombo, nullptr, 71, 232, 48, 71, NoFlags, BaudRates},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "数据位："), 12, 249, 57, 8, RightAligned},
    {1019, K::DropListCombo, nullptr, 71, 247, 48, 71, NoFlags, DataBits},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "校验位："), 12, 264, 57, 8, RightAligned},
    {1021, K::DropListCombo, nullptr, 71, 262, 48, 71, NoFlags, Parity},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "停止位："), 12, 279, 57, 8, RightAligned},
    {1023, K::DropListCombo, nullptr, 71, 277, 48, 71, NoFlags, StopBits},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "字节间隔超时："), 12, 295, 57, 8,
     RightAligned},
    {1018, K::Edit, nullptr, 71, 292, 54, 14},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "毫秒"), 129, 295, 30, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "最大包长度："), 12, 311, 57, 8,
     RightAligned},
    {1020, K::Edit, nullptr, 71, 308, 54, 14},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "字节"), 129, 311, 30, 8},
    {1033, K::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "设置"), 61, 330, 50, 14},
    {1032, K::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "取消"), 130, 330, 50, 14},
};

// The combo for these carries Sorted, so "TCP Client" comes before "TCP Server" on screen although
// it is second here. An index into the combo is therefore not an index into this array.
constexpr const char* PortModes[] = {"TCP Server", "TCP Client"};

// Ids are unique only within one dialog: 1019 is an address field here and the data bits combo in
// DeviceSettings, so look a control up through its own dialog. The entries do not run from top to
// bottom either; the label at y 204 stands before those at 172 and 188. Combo 1024 gets no items
// from the template.
constexpr ControlTemplate AddPort[] = {
    {1, K::DefaultPushButton, QT_TRANSLATE_NOOP("DialogTemplates", "OK"), 47, 223, 50, 14},
    {2, K::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Cancel"), 112, 223, 50, 14},
    {1018, K::ListView, nullptr, 7, 7, 235, 108},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "工作模式："), 27, 123, 41, 8},
    {1022, K::DropDownCombo, nullptr, 73, 121, 60, 54, Sorted, PortModes},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "本地IP地址："), 20, 139, 48, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "本地端口："), 27, 156, 41, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "虚拟端口："), 27, 204, 41, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "远程IP地址："), 20, 172, 48, 8},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "远程端口："), 27, 188, 41, 8},
    {1024, K::DropDownCombo, nullptr, 73, 202, 48, 108},
    {1019, K::IpAddress, nullptr, 73, 135, 100, 15},
    {1023, K::IpAddress, nullptr, 73, 168, 100, 15},
    {1020, K::Edit, nullptr, 73, 152, 40, 14, DigitsOnly},
    {1021, K::Edit, nullptr, 73, 185, 40, 14, DigitsOnly},
};

// The labels end at 7 + 52 = 59, two units left of the edits at 61. All three edits are masked,
// and ids 1 and 2 are the confirming and the cancelling button, as in AddPort.
constexpr ControlTemplate Password[] = {
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "旧密码："), 7, 17, 52, 8, RightAligned},
    {1027, K::Edit, nullptr, 61, 14, 70, 14, Masked},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "新密码："), 7, 33, 52, 8, RightAligned},
    {1028, K::Edit, nullptr, 61, 30, 70, 14, Masked},
    {S, K::Label, QT_TRANSLATE_NOOP("DialogTemplates", "确认新密码："), 7, 49, 52, 8, RightAligned},
    {1029, K::Edit, nullptr, 61, 46, 70, 14, Masked},
    {1, K::DefaultPushButton, QT_TRANSLATE_NOOP("DialogTemplates", "确定"), 30, 73, 50, 14},
    {2, K::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "取消"), 102, 73, 50, 14},
};

// Ids must differ, since the lookup stops at the first match; the order is otherwise free. The
// form view has a null caption. The About box uses 9 points and the rest 10, so the same number of
// dialog units gives fewer pixels there.
constexpr DialogTemplate Templates[] = {
    {IDD_ABOUTBOX, QT_TRANSLATE_NOOP("DialogTemplates", "关于 PELRIN"), 239, 69, Font, 9, About},
    {IDD_FORMVIEW, nullptr, 649, 484, Font, 10, FormView},
    {IDD_DEVICE_SETTINGS, QT_TRANSLATE_NOOP("DialogTemplates", "转换器设置"), 259, 351, Font, 10,
     DeviceSettings},
    {IDD_ADD_PORT, QT_TRANSLATE_NOOP("DialogTemplates", "添加虚拟串口"), 249, 249, Font, 10,
     AddPort},
    {IDD_PASSWORD, QT_TRANSLATE_NOOP("DialogTemplates", "设置系统密码"), 187, 94, Font, 10,
     Password},
};

} // namespace

// Walks the table from the start, which is enough for five entries. The result points into
// constant data: callers neither free nor change it, and must test for nullptr unless the id is
// known to be in the table.
const DialogTemplate* FindDialogTemplate(int id)
{
    for (const DialogTemplate& t : Templates) {
        if (t.id == id) {
            // The loop variable is a reference, so this is the address of the table entry; with a
            // copy it would dangle after the return.
            return &t;
        }
    }
    return nullptr;
}

// The context has to match the one in the QT_TRANSLATE_NOOP marks above, or no translation is
// found. Without a translation the source comes back, so "确定" stays "确定". The lookup happens at
// each call, and texts already set on widgets do not follow a later change of language.
QString DialogText(const char* source)
{
    return QCoreApplication::translate("DialogTemplates", source);
}

} // namespace res
