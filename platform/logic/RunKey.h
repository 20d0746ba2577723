#pragma once

#include <QString>

/**
 * The Run key of the Windows ancestor as XDG autostart entries: each value is a desktop entry file
 * named after it in an autostart folder; the value's command line is the entry's Exec line.
 */
class RunKey
{
public:
    enum class Scope {
        CurrentUser, // $XDG_CONFIG_HOME/autostart
        AllUsers, // the first folder of $XDG_CONFIG_DIRS (normally /etc/xdg), then autostart
    };

    explicit RunKey(Scope scope = Scope::CurrentUser);

    const QString& folder() const { return m_folder; }
    QString entryFile(const QString& name) const;

    bool valueExists(const QString& name) const;
    /// Writes the entry that starts `program` with the argument text `arguments` (e.g. "/install").
    bool writeValue(const QString& name, const QString& program, const QString& arguments, QString* error = nullptr);
    /// Removes the entry; true when it is gone (also when there was none).
    bool deleteValue(const QString& name, QString* error = nullptr);

    /// The Exec line that runs the program, quoted for a desktop entry, followed by the argument text.
    static QString execLine(const QString& program, const QString& arguments);

private:
    QString m_folder;
};
