/*
 * Translates stored port names into device paths, compares them by device and builds the list to
 * choose from. A name that yields no path, such as the closed entry, matches nothing.
 */
#include "messaging/logic/PortNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

namespace PortNames {

QString closedName()
{
    return QStringLiteral("关闭");
}

QString devicePath(const QString& stored)
{
    const QString name = stored.trimmed();
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // COM numbers count from 1, ttyS from 0: "com3" gives "/dev/ttyS2", while "COM0" and "COM101"
    // give nothing.
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (!m.hasMatch())
        return {};
    const int n = m.captured(1).toInt();
    if (n < 1 || n > 100)
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

bool sameDevice(const QString& stored, const QString& other)
{
    const auto device = [](const QString& name) {
        const QString path = devicePath(name);
        if (path.isEmpty())
            return path;
        // Follows symbolic links; the result is empty for a device that does not exist, and the
        // cleaned path is compared instead.
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
    };
    const QString one = device(stored);
    return !one.isEmpty() && one == device(other);
}

QStringList offered(const QString& stored)
{
    QStringList names {closedName()};
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    // Keeps a stored port selectable while its device is absent.
    const QString current = stored.trimmed();
    if (!current.isEmpty() && !names.contains(current))
        names << current;
    return names;
}

} // namespace PortNames
