#include "devices/ui/DeviceRuleText.h"

#include "devices/DeviceNameTable.h"

#include <QCoreApplication>

namespace ruletext {
namespace {

QString Translate(const char* text)
{
    return QCoreApplication::translate("DeviceRuleText", text);
}

// The dialog's label of a setting.
QString Label(const std::string& key)
{
    struct Entry
    {
        const char* key;
        const char* label;
    };
    static const Entry labels[] = {
        {"ip", QT_TRANSLATE_NOOP("DeviceRuleText", "IP地址")},
        {"mask", QT_TRANSLATE_NOOP("DeviceRuleText", "子网掩码")},
        {"gateway", QT_TRANSLATE_NOOP("DeviceRuleText", "默认网关")},
        {"local-port", QT_TRANSLATE_NOOP("DeviceRuleText", "本地端口")},
        {"remote-ip", QT_TRANSLATE_NOOP("DeviceRuleText", "远程IP")},
        {"remote-port", QT_TRANSLATE_NOOP("DeviceRuleText", "远程端口")},
        {"byte-timeout", QT_TRANSLATE_NOOP("DeviceRuleText", "字节间隔超时")},
        {"max-packet", QT_TRANSLATE_NOOP("DeviceRuleText", "最大包长度")},
    };
    for (const Entry& entry : labels) {
        if (key == entry.key) {
            return Translate(entry.label);
        }
    }
    return QString::fromStdString(key);
}

QString Reason(devrules::Rule rule)
{
    switch (rule) {
    case devrules::Rule::Port:
        return Translate(QT_TRANSLATE_NOOP("DeviceRuleText", "端口号应为 %1 到 %2"))
            .arg(devrules::PortMin)
            .arg(devrules::PortMax);
    case devrules::Rule::ByteTimeout:
        return Translate(QT_TRANSLATE_NOOP("DeviceRuleText", "字节间隔超时应为 0 到 %1 毫秒"))
            .arg(devrules::ByteTimeoutMaxMs);
    case devrules::Rule::PacketLength:
        return Translate(QT_TRANSLATE_NOOP("DeviceRuleText", "最大包长度应为 0 到 %1 字节"))
            .arg(devrules::PacketLengthMax);
    case devrules::Rule::HostAddress:
        return Translate(QT_TRANSLATE_NOOP(
            "DeviceRuleText", "不是一台主机的地址（0.0.0.0、组播地址和广播地址都不是）"));
    case devrules::Rule::SubnetEdge:
        return Translate(QT_TRANSLATE_NOOP("DeviceRuleText",
                                           "是设备所在子网的网络地址或广播地址（见子网掩码）"));
    case devrules::Rule::Gateway:
        return Translate(
            QT_TRANSLATE_NOOP("DeviceRuleText", "网关应为一台主机的地址，没有网关时为 0.0.0.0"));
    case devrules::Rule::Netmask:
        return Translate(QT_TRANSLATE_NOOP(
            "DeviceRuleText", "不是子网掩码（前面全为 1，后面全为 0，如 255.255.255.0）"));
    }
    return {};
}

} // namespace

QString Refusals(std::span<const devrules::Refusal> refusals)
{
    QStringList lines;
    for (const devrules::Refusal& refusal : refusals) {
        lines << Translate(QT_TRANSLATE_NOOP("DeviceRuleText", "%1 %2：%3"))
                     .arg(Label(refusal.key), QString::fromStdString(refusal.value),
                          Reason(refusal.rule));
    }
    return lines.join(QLatin1Char('\n'));
}

QString NameRefusal(devrules::TextRule rule)
{
    switch (rule) {
    case devrules::TextRule::ControlCharacter:
        return Translate(QT_TRANSLATE_NOOP(
            "DeviceRuleText", "设备名称不能含有控制字符（换行、制表符、转义符等），未输入。"));
    case devrules::TextRule::OutsideCodePage:
        return Translate(QT_TRANSLATE_NOOP(
            "DeviceRuleText", "设备名称只能使用 GBK 字符：表情符号等字符无法保存，未输入。"));
    case devrules::TextRule::TooLong:
        return Translate(
                   QT_TRANSLATE_NOOP("DeviceRuleText", "设备名称最多 %1 字节（GBK），未输入。"))
            .arg(DeviceNameMaxBytes);
    }
    return {};
}

} // namespace ruletext
