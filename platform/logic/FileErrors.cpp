#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

namespace FileErrors {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString diskOf(const QString& file)
{
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo::exists(folder) && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    return shown(QStorageInfo(folder).rootPath());
}

// Permission bits decide, not the user's rights: root may write anywhere, but a file or folder made read only
// stays so for the program.
bool writableBits(const QFileInfo& info)
{
    return info.permissions() & QFileDevice::WriteOwner;
}

void log(const QString& file, int systemError, const QString& libraryText)
{
    if (systemError != 0)
        qWarning("%s: %s", qPrintable(file), std::strerror(systemError));
    if (!libraryText.isEmpty())
        qWarning("%s: %s", qPrintable(file), qPrintable(libraryText));
}

} // namespace

QString writeCause(const QString& file, const QString& subject, int systemError)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QFileInfo folderInfo(folder);
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘 %1 已满，无法写入%2，请腾出磁盘空间后再试").arg(diskOf(file), subject);
    case EROFS:
        return QStringLiteral("磁盘 %1 是只读的，无法写入%2").arg(diskOf(file), subject);
    case EIO:
        return QStringLiteral("读写磁盘 %1 上的%2 时出错，磁盘可能有故障或已被移除").arg(diskOf(file), subject);
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("%1 正被其他程序使用").arg(subject);
    default:
        break;
    }
    if (!folderInfo.isDir())
        return QStringLiteral("文件夹 %1 不存在，无法写入%2").arg(shown(folder), subject);
    if (info.exists() && info.isDir())
        return QStringLiteral("%1 是一个文件夹，不是文件").arg(shown(file));
    if (info.exists() && !writableBits(info))
        return QStringLiteral("%1 是只读的，无法写入").arg(subject);
    if (!writableBits(folderInfo))
        return QStringLiteral("文件夹 %1 是只读的，无法写入其中的%2").arg(shown(folder), subject);
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("磁盘 %1 是只读的，无法写入%2").arg(diskOf(file), subject);
    if (disk.isValid() && disk.bytesAvailable() == 0)
        return QStringLiteral("磁盘 %1 已满，无法写入%2，请腾出磁盘空间后再试").arg(diskOf(file), subject);
    if (systemError == EACCES || systemError == EPERM)
        return QStringLiteral("没有写入%1 的权限").arg(subject);
    return {};
}

QString writeFailure(const QString& file, int systemError, const QString& libraryText)
{
    log(file, systemError, libraryText);
    const QString subject = QStringLiteral("文件 %1").arg(shown(file));
    const QString cause = writeCause(file, subject, systemError);
    return cause.isEmpty() ? QStringLiteral("无法写入文件 %1").arg(shown(file)) : cause;
}

QString readFailure(const QString& file, int systemError, const QString& libraryText)
{
    log(file, systemError, libraryText);
    const QFileInfo info(file);
    if (systemError == EIO)
        return QStringLiteral("读取磁盘 %1 上的文件 %2 时出错，磁盘可能有故障或已被移除")
            .arg(diskOf(file), shown(file));
    if (!QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("文件夹 %1 不存在").arg(shown(info.absolutePath()));
    if (!info.exists())
        return QStringLiteral("文件 %1 不存在").arg(shown(file));
    if (info.isDir())
        return QStringLiteral("%1 是一个文件夹，不是文件").arg(shown(file));
    if (!(info.permissions() & QFileDevice::ReadOwner) || systemError == EACCES || systemError == EPERM)
        return QStringLiteral("没有读取文件 %1 的权限").arg(shown(file));
    if (systemError == EBUSY || systemError == ETXTBSY)
        return QStringLiteral("文件 %1 正被其他程序使用").arg(shown(file));
    return QStringLiteral("无法读取文件 %1").arg(shown(file));
}

} // namespace FileErrors
