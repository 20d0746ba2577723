#include "platform/logic/RunKey.h"

#include "platform/logic/AppInfo.h"
#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
QString configFolder(RunKey::Scope scope)
{
    if (scope == RunKey::Scope::CurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    const QString first = dirs.section(QLatin1Char(':'), 0, 0);
    return first.isEmpty() ? QStringLiteral("/etc/xdg") : first;
}

// A value of type string in a desktop entry escapes its backslashes once more.
QString escapeString(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}
} // namespace

RunKey::RunKey(Scope scope)
    : m_folder(configFolder(scope) + QStringLiteral("/autostart"))
{ }

QString RunKey::entryFile(const QString& name) const
{
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

bool RunKey::valueExists(const QString& name) const
{
    return QFileInfo::exists(entryFile(name));
}

QString RunKey::execLine(const QString& program, const QString& arguments)
{
    // Inside a quoted argument ", `, $ and \ take a backslash; % is a field code unless doubled.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return arguments.isEmpty() ? quoted : quoted + QLatin1Char(' ') + arguments;
}

bool RunKey::writeValue(const QString& name, const QString& program, const QString& arguments, QString* error)
{
    QString title = AppInfo::title();
    if (title.isEmpty())
        title = name;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeString(title), escapeString(execLine(program, arguments)));
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    QSaveFile file(entryFile(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = FileErrors::writeFailure(entryFile(name), 0, file.errorString());
        return false;
    }
    return true;
}

bool RunKey::deleteValue(const QString& name, QString* error)
{
    const QString path = entryFile(name);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (info.isDir() || !file.remove()) {
        if (error)
            *error = info.isDir() ? QStringLiteral("%1 是一个文件夹，不是文件").arg(QDir::toNativeSeparators(path))
                                  : FileErrors::writeFailure(path, 0, file.errorString());
        return false;
    }
    return true;
}
