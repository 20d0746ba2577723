#include "platform/logic/IniFile.h"

#include "platform/logic/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringTokenizer>

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    load();
}

bool IniFile::fileExists() const
{
    return QFileInfo::exists(m_path);
}

void IniFile::load()
{
    m_sections.clear();
    m_index.clear();
    m_error.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        m_error = QStringLiteral("文件 %1 超过%2 MB，不是本程序的设置文件，没有读取。")
                      .arg(QDir::toNativeSeparators(m_path))
                      .arg(kMaxBytes >> 20);
        return;
    }
    const QString text = TextCodec::decodeText(bytes);
    Section* current = nullptr;
    int number = 0;
    for (QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
        ++number;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            current = findSection(name);
            if (!current)
                current = addSection(name);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        setEntry(*current, line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString(), number);
    }
}

bool IniFile::commit()
{
    m_held = false;
    return save();
}

bool IniFile::save() const
{
    if (m_held)
        return true;
    // A file that was not read is not replaced by the little written since.
    if (!m_error.isEmpty())
        return false;
    QString text;
    for (const Section& s : m_sections) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Entry& e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    const auto found = m_index.constFind(name.toCaseFolded());
    return found == m_index.constEnd() ? nullptr : &m_sections[*found];
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

IniFile::Section* IniFile::addSection(const QString& name)
{
    m_index.insert(name.toCaseFolded(), m_sections.size());
    m_sections.append(Section {name, {}, {}});
    return &m_sections.last();
}

const IniFile::Entry* IniFile::findEntry(const Section& section, const QString& key)
{
    const auto found = section.index.constFind(key.toCaseFolded());
    return found == section.index.constEnd() ? nullptr : &section.entries[*found];
}

void IniFile::setEntry(Section& section, const QString& key, const QString& value, int line)
{
    const QString folded = key.toCaseFolded();
    const auto found = section.index.constFind(folded);
    if (found != section.index.constEnd()) {
        Entry& e = section.entries[*found];
        e.value = value;
        e.line = line;
        return;
    }
    section.index.insert(folded, section.entries.size());
    section.entries.append(Entry {key, value, line});
}

void IniFile::reindex(Section& section)
{
    section.index.clear();
    for (qsizetype i = 0; i < section.entries.size(); ++i)
        section.index.insert(section.entries[i].key.toCaseFolded(), i);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = findSection(section)) {
        if (const Entry* e = findEntry(*s, key))
            return e->value;
    }
    return def;
}

int IniFile::lineOf(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section)) {
        if (const Entry* e = findEntry(*s, key))
            return e->line;
    }
    return 0;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    bool ok = false;
    const int value = readString(section, key).toInt(&ok);
    return ok ? value : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s)
        s = addSection(section);
    setEntry(*s, key, value, 0);
    return save();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && findEntry(*s, key);
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names << s.name;
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries)
            names << e.key;
    }
    return names;
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s || !findEntry(*s, key))
        return true;
    s->entries.removeAt(s->index.value(key.toCaseFolded()));
    reindex(*s);
    return save();
}

bool IniFile::eraseSection(const QString& section)
{
    const auto found = m_index.constFind(section.toCaseFolded());
    if (found == m_index.constEnd())
        return true;
    m_sections.removeAt(*found);
    m_index.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        m_index.insert(m_sections[i].name.toCaseFolded(), i);
    return save();
}
