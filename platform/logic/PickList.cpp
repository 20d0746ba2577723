#include "platform/logic/PickList.h"

#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PickList {

QString resolve(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return path;
}

QStringList splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    if (normal.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

QStringList read(const QString& path)
{
    QFile file(resolve(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return splitLines(TextCodec::decodeText(file.readAll()));
}

bool write(const QString& path, const QStringList& lines, QString* error)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    QSaveFile file(resolve(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = FileErrors::writeFailure(resolve(path), 0, file.errorString());
        return false;
    }
    return true;
}

int firstTooLong(const QStringList& lines, int maxChars)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).size() > maxChars)
            return i;
    }
    return -1;
}

} // namespace PickList
