#include "devices/ui/ConfigurationNotice.h"

#include "devices/DeviceConfiguration.h"
#include "uicommon/LogChannel.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace {

QString Translate(const char* text)
{
    return QCoreApplication::translate("ConfigurationNotice", text);
}

QString Line(const devconfig::Problem& problem)
{
    const QString subject = QString::fromStdString(problem.subject);
    const QString reason = QString::fromStdString(problem.reason);
    switch (problem.kind) {
    case devconfig::Problem::Kind::DevicePort:
        return Translate(QT_TRANSLATE_NOOP(
                             "ConfigurationNotice",
                             "设备端口 PELRIN_DEVICE_PORT=%1 无效（%2），设备命令都会失败\r\n"))
            .arg(subject, reason);
    case devconfig::Problem::Kind::DiscoveryList:
        return Translate(QT_TRANSLATE_NOOP(
                             "ConfigurationNotice",
                             "搜索地址 PELRIN_DISCOVERY_ADDRS 中的“%1”无效（%2），未搜索该项\r\n"))
            .arg(subject, reason);
    case devconfig::Problem::Kind::SearchFile:
        return Translate(QT_TRANSLATE_NOOP("ConfigurationNotice",
                                           "搜索文件中的“%1”无效（%2），未搜索该项\r\n"))
            .arg(subject, reason);
    case devconfig::Problem::Kind::SearchFileRead:
        return Translate(QT_TRANSLATE_NOOP("ConfigurationNotice", "搜索文件无法读取：%1\r\n"))
            .arg(reason);
    }
    return {};
}

} // namespace

void TellConfigurationOnce(LogChannel& log)
{
    // What was told last: the same problems are not told again, changed ones are.
    static QStringList told;
    QStringList lines;
    for (const devconfig::Problem& problem : devconfig::Problems()) {
        lines << Line(problem);
    }
    if (lines == told) {
        return;
    }
    told = lines;
    for (const QString& line : lines) {
        log.Append(line);
    }
}
