/*
 * Builds folder and file names for recordings as plain text work and touches the disk only to copy
 * a finished recording into a folder.
 */
#include "messaging/logic/RecordingFiles.h"

#include "core/logic/PhoneNumbers.h"
#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RecordingFiles {

QString folder(const QString& applicationPath)
{
    return QDir(applicationPath).filePath(QStringLiteral("Record")) + QLatin1Char('/');
}

QString keyOfNumber(const QString& numberAsReceived)
{
    const QString number = numberAsReceived.trimmed();
    return PhoneNumbers::isValid(number) ? number : QStringLiteral("unknown");
}

// Whether the name is free is not looked at here. The key "unknown", 2 January 2024 at 03:04:05
// and n = 2 give "unknown_20240102030405-2.ogg".
QString fileName(const QString& key, const QDateTime& start, int n)
{
    QString name = key + QLatin1Char('_') + start.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (n > 1)
        name += QStringLiteral("-%1").arg(n);
    return name + QStringLiteral(".ogg");
}

QString copyToFolder(const QString& file, const QString& targetFolder, QString* error)
{
    const QString target = QDir(targetFolder).filePath(QFileInfo(file).fileName());
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("目标文件已存在");
        return {};
    }
    QFile source(file);
    // QFile::copy also refuses an existing target by itself; the check above gives that case its
    // own message.
    if (!source.copy(target)) {
        if (error)
            *error = FileErrors::writeFailure(target, 0, source.errorString());
        return {};
    }
    return target;
}

} // namespace RecordingFiles
