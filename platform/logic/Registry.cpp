#include "platform/logic/Registry.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const QString kValues = QStringLiteral("Values");

QString keyFile(const QString& keyPath)
{
    QString relative = keyPath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    return Registry::root() + QLatin1Char('/') + relative + QStringLiteral(".ini");
}
} // namespace

Registry::Registry(const QString& keyPath)
    : m_file(keyFile(keyPath))
{ }

QString Registry::root()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/OrvaneCRM");
}

bool Registry::keyExists() const
{
    return m_file.fileExists();
}

bool Registry::valueExists(const QString& name) const
{
    return m_file.valueExists(kValues, name);
}

QString Registry::readString(const QString& name, const QString& def) const
{
    return m_file.readString(kValues, name, def);
}

bool Registry::writeString(const QString& name, const QString& value)
{
    return m_file.writeString(kValues, name, value);
}

bool Registry::deleteValue(const QString& name)
{
    return m_file.deleteKey(kValues, name);
}

QStringList Registry::valueNames() const
{
    return m_file.keys(kValues);
}

namespace ShortDateFormat {

namespace {
const QString kKey = QStringLiteral("\\Control Panel\\International");
const QString kName = QStringLiteral("sShortDate");
} // namespace

QString get()
{
    return Registry(kKey).readString(kName, QStringLiteral("yyyy-M-d"));
}

bool set(const QString& format)
{
    Registry key(kKey);
    return key.writeString(kName, format);
}

QString dateTimeText(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    QString format = get();
    if (format.isEmpty())
        format = QStringLiteral("yyyy-M-d");
    QString text = moment.date().toString(format);
    if (moment.time() != QTime(0, 0))
        text += QLatin1Char(' ') + moment.time().toString(QStringLiteral("H:mm:ss"));
    return text;
}

} // namespace ShortDateFormat
