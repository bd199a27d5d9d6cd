/*
 * Turns the result of loading a data file into log lines for the user. DataFileNotice joins up to
 * three parts in order: why the file was not read, one line for each record fault, and what became
 * of a damaged file. FaultLine words a single fault and takes the column heading from FieldLabel.
 * Each line carries its own line break, so the parts are simply appended.
 */
#include "uicommon/DataFileNotice.h"

#include "core/DataFileLoad.h"
#include "uicommon/SystemReason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace {

// A record field by the heading the user knows it from.
QString FieldLabel(const char* field)
{
    // The macro only marks the literals for translation; the lookup happens at each call and must
    // use the same context name.
    static constexpr struct
    {
        const char* field;
        const char* label;
    } Labels[] = {
        {"portName", QT_TRANSLATE_NOOP("DataFileNotice", "虚拟端口")},
        {"localAddress", QT_TRANSLATE_NOOP("DataFileNotice", "本地IP")},
        {"localPortText", QT_TRANSLATE_NOOP("DataFileNotice", "本地端口")},
        {"remoteAddress", QT_TRANSLATE_NOOP("DataFileNotice", "远程IP")},
        {"remotePortText", QT_TRANSLATE_NOOP("DataFileNotice", "远程端口")},
        {"mode", QT_TRANSLATE_NOOP("DataFileNotice", "工作模式")},
    };
    for (const auto& l : Labels) {
        if (std::strcmp(l.field, field) == 0) {
            return QCoreApplication::translate("DataFileNotice", l.label);
        }
    }
    // A field without a heading is shown by its internal name rather than left out.
    return QString::fromUtf8(field);
}

QString FaultLine(const QString& fileName, const RecordFault& fault)
{
    switch (fault.kind) {
    case RecordFault::Kind::Unterminated:
        return QCoreApplication::translate("DataFileNotice",
                                           "%1 第%2条记录无效：%3没有结束符，未载入\r\n")
            .arg(fileName)
            .arg(fault.record)
            .arg(FieldLabel(fault.field));
    case RecordFault::Kind::OutOfRange:
        return QCoreApplication::translate("DataFileNotice",
                                           "%1 第%2条记录无效：%3的值不在允许范围内，未载入\r\n")
            .arg(fileName)
            .arg(fault.record)
            .arg(FieldLabel(fault.field));
    // Here record holds a count of bytes, not a record number: 7 left-over bytes put 7 into %2.
    case RecordFault::Kind::TrailingBytes:
        return QCoreApplication::translate("DataFileNotice",
                                           "%1 末尾%2字节不足一条记录，未载入\r\n")
            .arg(fileName)
            .arg(fault.record);
    }
    return {};
}

} // namespace

QString DataFileNotice(const QString& fileName, const DataFileLoad& load)
{
    // Decoded once for the cases that quote it; with no error text it stays empty.
    const QString readError = SystemReason(QString::fromLocal8Bit(load.readError.c_str()));
    QString text;
    switch (load.read) {
    // Neither case adds a line of its own, but faults and damage are still looked at below.
    case FileRead::Read:
    case FileRead::Missing:
        break;
    case FileRead::NotRegular:
        text += QCoreApplication::translate("DataFileNotice", "%1 不是普通文件，未读取\r\n")
                    .arg(fileName);
        break;
    case FileRead::TooLarge:
        text += QCoreApplication::translate("DataFileNotice", "%1 过大，未读取（%2）\r\n")
                    .arg(fileName, readError);
        break;
    case FileRead::Failed:
        text += QCoreApplication::translate("DataFileNotice", "无法读取%1（%2）\r\n")
                    .arg(fileName, readError);
        break;
    }
    for (const RecordFault& fault : load.faults) {
        text += FaultLine(fileName, fault);
    }
    if (!load.Damaged()) {
        return text;
    }
    // An empty keptAs means no copy was made, so the other branch gives keepError and warns that
    // the next save overwrites the file.
    if (!load.keptAs.empty()) {
        const QString kept = QDir::toNativeSeparators(
            QFileInfo(QString::fromLocal8Bit(load.keptAs.c_str())).absoluteFilePath());
        text += QCoreApplication::translate("DataFileNotice", "%1 已损坏，原文件已另存为 %2\r\n")
                    .arg(fileName, kept);
    } else {
        text += QCoreApplication::translate("DataFileNotice",
                                            "%1 已损坏，且无法另存（%2），下次保存将覆盖它\r\n")
                    .arg(fileName, SystemReason(QString::fromLocal8Bit(load.keepError.c_str())));
    }
    return text;
}
