#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * A settings file of sections and keys, read when opened and written back at each change.
 * Section and key names compare without case; texts are UTF-8 (older GB18030 files are read too).
 * Sections and keys are found through an index, however many a file holds. A file larger than kMaxBytes is not
 * read and never written over: error() says so.
 */
class IniFile
{
public:
    /// Settings and layouts are a few kilobytes; a file past this is no file of the program's.
    static constexpr qint64 kMaxBytes = qint64(8) << 20;

    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool fileExists() const;
    /// Why the file was not read (it is too large), naming it; empty when it was read or is missing.
    const QString& error() const { return m_error; }
    /// The line of the file a key was read from (from 1); 0 for a key that is not there or was written since.
    int lineOf(const QString& section, const QString& key) const;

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
        int line = 0;
    };
    struct Section
    {
        QString name;
        QVector<Entry> entries;
        QHash<QString, qsizetype> index; // case-folded key to its entry
    };

    void load();
    bool save() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section* addSection(const QString& name);
    static const Entry* findEntry(const Section& section, const QString& key);
    static void setEntry(Section& section, const QString& key, const QString& value, int line);
    static void reindex(Section& section);

    QString m_path;
    QVector<Section> m_sections;
    QHash<QString, qsizetype> m_index; // case-folded section name to its section
    QString m_error;
    bool m_held = false;
};
