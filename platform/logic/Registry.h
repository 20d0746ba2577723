#pragma once

#include "platform/logic/IniFile.h"

#include <QDateTime>
#include <QString>

/**
 * The program's registry values: one settings file per key path under the user's configuration
 * folder ("\SOFTWARE\QVTech\QVCRM" becomes SOFTWARE/QVTech/QVCRM.ini). Value names compare without case.
 */
class Registry
{
public:
    explicit Registry(const QString& keyPath);

    /// The folder that holds the key files: $XDG_CONFIG_HOME/OrvaneCRM (normally ~/.config/OrvaneCRM).
    static QString root();

    bool keyExists() const;
    bool valueExists(const QString& name) const;
    QString readString(const QString& name, const QString& def = {}) const;
    bool writeString(const QString& name, const QString& value);
    bool deleteValue(const QString& name);
    QStringList valueNames() const;

    const QString& fileName() const { return m_file.path(); }

private:
    IniFile m_file;
};

/** The short date format, kept as the program's own setting beside the registry values. */
namespace ShortDateFormat {

QString get();
bool set(const QString& format);
/// A moment as the program writes it for the user: the date in the short date format, then the time
/// ("H:mm:ss") unless it is midnight; empty for an invalid moment.
QString dateTimeText(const QDateTime& moment);

} // namespace ShortDateFormat
