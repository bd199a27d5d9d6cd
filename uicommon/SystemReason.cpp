/*
 * Turns an English reason, as the system or a bridge reports it, into words for the user. The
 * whole text is looked up first in a catalogue built once from the errno and own-reason tables.
 * Failing that, it is split at its last ": ": the part behind must be in the catalogue, and the
 * part before it is worded through the step and attempt tables. Text that is not recognised comes
 * back as it was, so the caller has something to show in either case.
 */
#include "uicommon/SystemReason.h"

#include <QCoreApplication>
#include <QHash>
#include <cerrno>
#include <cstring>

namespace {

// Only the number is stored; the English text to match is asked of the C library when the
// catalogue is built. QT_TRANSLATE_NOOP marks a text for the translation files and leaves it as it
// is, so a new entry needs it, with the same context "SystemReason" that the translate calls use.
constexpr struct
{
    int err;
    const char* text;
} ErrnoReasons[] = {
    {ECONNREFUSED, QT_TRANSLATE_NOOP("SystemReason", "连接被拒绝")},
    {ETIMEDOUT, QT_TRANSLATE_NOOP("SystemReason", "连接超时")},
    {EHOSTUNREACH, QT_TRANSLATE_NOOP("SystemReason", "没有到主机的路由")},
    {ENETUNREACH, QT_TRANSLATE_NOOP("SystemReason", "网络不可达")},
    {ENETDOWN, QT_TRANSLATE_NOOP("SystemReason", "网络已关闭")},
    {EHOSTDOWN, QT_TRANSLATE_NOOP("SystemReason", "主机已关闭")},
    {ECONNRESET, QT_TRANSLATE_NOOP("SystemReason", "连接被对方重置")},
    {ECONNABORTED, QT_TRANSLATE_NOOP("SystemReason", "软件导致连接中止")},
    {ENOTCONN, QT_TRANSLATE_NOOP("SystemReason", "传输端点尚未连接")},
    {EPIPE, QT_TRANSLATE_NOOP("SystemReason", "断开的管道")},
    {EADDRINUSE, QT_TRANSLATE_NOOP("SystemReason", "地址已在使用")},
    {EADDRNOTAVAIL, QT_TRANSLATE_NOOP("SystemReason", "无法指定被请求的地址")},
    {EACCES, QT_TRANSLATE_NOOP("SystemReason", "权限不够")},
    {EPERM, QT_TRANSLATE_NOOP("SystemReason", "不允许的操作")},
    {ENOENT, QT_TRANSLATE_NOOP("SystemReason", "没有那个文件或目录")},
    {ENOTDIR, QT_TRANSLATE_NOOP("SystemReason", "不是目录")},
    {EISDIR, QT_TRANSLATE_NOOP("SystemReason", "是一个目录")},
    {EEXIST, QT_TRANSLATE_NOOP("SystemReason", "文件已存在")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemReason", "文件名过长")},
    {ELOOP, QT_TRANSLATE_NOOP("SystemReason", "符号连接的层数过多")},
    {EBUSY, QT_TRANSLATE_NOOP("SystemReason", "设备或资源忙")},
    {ETXTBSY, QT_TRANSLATE_NOOP("SystemReason", "文本文件忙")},
    {EIO, QT_TRANSLATE_NOOP("SystemReason", "输入/输出错误")},
    {ENXIO, QT_TRANSLATE_NOOP("SystemReason", "没有那个设备或地址")},
    {ENODEV, QT_TRANSLATE_NOOP("SystemReason", "没有那个设备")},
    {ENOSPC, QT_TRANSLATE_NOOP("SystemReason", "设备上没有空间")},
    {EDQUOT, QT_TRANSLATE_NOOP("SystemReason", "超出磁盘限额")},
    {EROFS, QT_TRANSLATE_NOOP("SystemReason", "只读文件系统")},
    {EMFILE, QT_TRANSLATE_NOOP("SystemReason", "打开的文件过多")},
    {ENFILE, QT_TRANSLATE_NOOP("SystemReason", "系统中打开的文件过多")},
    {ENOMEM, QT_TRANSLATE_NOOP("SystemReason", "无法分配内存")},
    {EAGAIN, QT_TRANSLATE_NOOP("SystemReason", "资源暂时不可用")},
    {EINVAL, QT_TRANSLATE_NOOP("SystemReason", "无效的参数")},
    {ENOEXEC, QT_TRANSLATE_NOOP("SystemReason", "可执行文件格式错误")},
};

// The reasons our bridge and file readers word themselves, and the resolver's (gai_strerror)
// that a bridge towards a host name meets.
constexpr struct
{
    const char* reported;
    const char* text;
} OwnReasons[] = {
    {"timed out", QT_TRANSLATE_NOOP("SystemReason", "连接超时")},
    {"connection lost", QT_TRANSLATE_NOOP("SystemReason", "连接中断")},
    {"closed by peer", QT_TRANSLATE_NOOP("SystemReason", "对方已关闭连接")},
    {"no address", QT_TRANSLATE_NOOP("SystemReason", "没有可用的地址")},
    {"not a regular file", QT_TRANSLATE_NOOP("SystemReason", "不是普通文件")},
    {"is a symbolic link", QT_TRANSLATE_NOOP("SystemReason", "是符号链接")},
    {"not a serial device", QT_TRANSLATE_NOOP("SystemReason", "不是串口设备")},
    {"Name or service not known", QT_TRANSLATE_NOOP("SystemReason", "未知的名称或服务")},
    {"Temporary failure in name resolution", QT_TRANSLATE_NOOP("SystemReason", "域名解析暂时失败")},
};

// What the bridge says it was doing, before the reason ("cannot open /dev/...: ...").
constexpr struct
{
    // The blank at the end belongs to the prefix: "cannot open /dev/ttyS0" loses its first 12
    // characters and leaves "/dev/ttyS0" for %1.
    const char* reported;
    const char* text;
} Attempts[] = {
    {"cannot open ", QT_TRANSLATE_NOOP("SystemReason", "无法打开 %1")},
    {"cannot listen on port ", QT_TRANSLATE_NOOP("SystemReason", "无法监听端口 %1")},
};

// The steps a bridge's start or the bridge itself names before the reason
// ("/usr/bin/com2tcp: cannot execute: No such file or directory").
constexpr struct
{
    const char* reported;
    const char* text;
} Steps[] = {
    {"cannot execute", QT_TRANSLATE_NOOP("SystemReason", "无法执行")},
    {"cannot set up the status pipe", QT_TRANSLATE_NOOP("SystemReason", "无法建立状态管道")},
    {"cannot start a new session", QT_TRANSLATE_NOOP("SystemReason", "无法建立新会话")},
    {"cannot set the parent-death signal",
     QT_TRANSLATE_NOOP("SystemReason", "无法设置父进程结束信号")},
    {"the parent ended during start-up", QT_TRANSLATE_NOOP("SystemReason", "启动中父进程已结束")},
    {"cannot block signals", QT_TRANSLATE_NOOP("SystemReason", "无法屏蔽信号")},
    {"cannot watch signals", QT_TRANSLATE_NOOP("SystemReason", "无法监视信号")},
    {"cannot ask the pair daemon", QT_TRANSLATE_NOOP("SystemReason", "无法询问虚拟串口守护程序")},
};

// Reported text -> catalogue entry. strerrordesc_np gives the C locale's words whatever the
// locale of this process, so they match what every program of ours reports.
const QHash<QString, const char*>& Catalogue()
{
    // Filled at the first call and only read afterwards. It keeps the source texts, not
    // translations, so a translator installed later still takes effect. An own reason equal to an
    // errno text would replace it, being inserted second.
    static const QHash<QString, const char*> catalogue = [] {
        QHash<QString, const char*> entries;
        for (const auto& reason : ErrnoReasons) {
            entries.insert(QString::fromUtf8(strerrordesc_np(reason.err)), reason.text);
        }
        for (const auto& reason : OwnReasons) {
            entries.insert(QString::fromUtf8(reason.reported), reason.text);
        }
        return entries;
    }();
    return catalogue;
}

// Empty when the catalogue has no such text, which callers take as "not recognised". The match is
// exact, including case.
QString Known(const QString& reason)
{
    const char* text = Catalogue().value(reason);
    return text ? QCoreApplication::translate("SystemReason", text) : QString();
}

// Words the part before the reason. Steps are tried first, as the whole text or as its end, then
// attempts as its beginning.
QString Attempt(const QString& what)
{
    // A step alone, or after the program it was started for ("/usr/bin/com2tcp: cannot execute").
    for (const auto& step : Steps) {
        const QLatin1StringView reported(step.reported);
        const QString text = QCoreApplication::translate("SystemReason", step.text);
        if (what == reported) {
            return text;
        }
        // The ": " must stand before the step, so a longer word that merely ends the same does not
        // match. From "/usr/bin/com2tcp: cannot execute", 32 characters, 14 for the step and 2 for
        // the separator are cut, which leaves the 16 of the program's path.
        if (what.endsWith(QLatin1StringView(": ") + reported)) {
            // Both values go into one arg call, so a "%1" or "%2" within the path is not taken for
            // a place marker.
            return QCoreApplication::translate("SystemReason", "%1：%2")
                .arg(what.left(what.size() - reported.size() - 2), text);
        }
    }
    for (const auto& attempt : Attempts) {
        const QLatin1StringView prefix(attempt.reported);
        if (what.startsWith(prefix)) {
            return QCoreApplication::translate("SystemReason", attempt.text)
                .arg(what.mid(prefix.size()));
        }
    }
    // Anything else, such as a bare file name, stands unchanged before the translated reason.
    return what;
}

} // namespace

QString SystemReason(const QString& reason)
{
    if (const QString whole = Known(reason); !whole.isEmpty()) {
        return whole;
    }
    constexpr QLatin1StringView Separator(": ");
    // The last separator, because the part before the reason may hold one itself:
    // "/usr/bin/com2tcp: cannot execute: No such file or directory" must split before "No such
    // file".
    const qsizetype split = reason.lastIndexOf(Separator);
    if (split < 0) {
        return reason;
    }
    const QString tail = Known(reason.mid(split + Separator.size()));
    // With an unknown reason the whole text stays as reported, even if its first part could be
    // worded, so the user does not get a half-translated line.
    if (tail.isEmpty()) {
        return reason;
    }
    return QCoreApplication::translate("SystemReason", "%1：%2")
        .arg(Attempt(reason.left(split)), tail);
}
