/*
 * Chooses between two web search engines by the mere existence of a flag file and builds the
 * search address for a text. The choice lives on disk alone, so each query looks at the folder
 * again.
 */
#include "messaging/logic/NumberLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace NumberLookup {

QString flagFile(const QString& applicationPath)
{
    return QDir(applicationPath).filePath(QStringLiteral("GoogleFlag.txt"));
}

bool secondEngineChosen(const QString& applicationPath)
{
    return QFileInfo::exists(flagFile(applicationPath));
}

bool chooseSecondEngine(const QString& applicationPath, bool second)
{
    QFile flag(flagFile(applicationPath));
    // Choosing the first engine succeeds when there is no flag to delete.
    if (!second)
        return !flag.exists() || flag.remove();
    if (flag.exists())
        return true;
    return flag.open(QIODevice::WriteOnly) && flag.write("1\r\n") > 0;
}

QUrl searchUrl(const QString& text, bool secondEngine)
{
    QUrl url(
        secondEngine ? QStringLiteral("https://www.google.com/search") : QStringLiteral("https://www.baidu.com/s"));
    // A text of "+86" becomes "%2B86"; a bare "+" could be read as a blank by the server.
    QUrlQuery query;
    // Encoded whole: "&", "#", "+" and blanks in the text stay part of it.
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(text));
    if (secondEngine) {
        query.addQueryItem(QStringLiteral("q"), value);
    } else {
        query.addQueryItem(QStringLiteral("wd"), value);
        query.addQueryItem(QStringLiteral("cl"), QStringLiteral("3"));
    }
    url.setQuery(query);
    return url;
}

} // namespace NumberLookup
