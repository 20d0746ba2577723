#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

/**
 * A settings file of sections and keys, read when opened and written back at each change.
 * Section and key names compare without case; texts are UTF-8 (older GB18030 files are read too).
 */
class IniFile
{
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool fileExists() const;

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    /// A value that is not a whole number gives the default.
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;

    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

    /// Keeps later writes in memory until commit(), so that several keys reach the file together or not at all.
    void holdWrites() { m_held = true; }
    /// Writes the held changes (the file is replaced whole); false when it could not be written.
    bool commit();

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QVector<Entry> entries;
    };

    void load();
    bool save() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    QString m_path;
    QVector<Section> m_sections;
    bool m_held = false;
};
