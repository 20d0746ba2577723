/*
 * Keeps the folder and title in globals of this file; a folder that was set takes precedence over
 * the one of the running program.
 */
#include "platform/logic/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_appPath;
QString g_title;
} // namespace

namespace AppInfo {

QString applicationPath()
{
    // Qt needs the application object to know its folder; before that, with no folder set, the
    // result is empty.
    if (g_appPath.isEmpty() && QCoreApplication::instance())
        return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    return g_appPath;
}

void setApplicationPath(const QString& folder)
{
    QString path = QDir(folder).absolutePath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    g_appPath = path;
}

QString appFile(const QString& name)
{
    return applicationPath() + name;
}

QString shippedFile(const QString& name)
{
    QStringList folders {applicationPath()};
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    // An unset variable adds an empty entry, skipped below so that it isn't searched as the
    // current directory.
    folders << qEnvironmentVariable("ORVANE_APP_DIR");
    for (const QString& folder : std::as_const(folders)) {
        if (folder.isEmpty())
            continue;
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

QString title()
{
    return g_title;
}

void setTitle(const QString& title)
{
    g_title = title;
}

} // namespace AppInfo
