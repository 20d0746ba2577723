#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/**
 * A comma-separated file read as text: quoted fields may hold commas, doubled quotes and line breaks; the first
 * record names the fields. Every value stays text as written (leading zeros, long digit strings).
 */
class CsvTable
{
public:
    /// Parses decoded text; records of blanks only are skipped, short records are padded with empty values.
    static CsvTable parse(const QString& text);
    /// Decodes the bytes (UTF-8 with or without a byte-order mark, else GB18030) and parses them.
    static CsvTable fromBytes(const QByteArray& bytes);

    /// The field names as written (a trailing blank kept).
    const QStringList& fields() const { return m_fields; }
    /// The column of a field whose trimmed name is `name` trimmed; -1 when none.
    int column(const QString& name) const;
    int rowCount() const { return int(m_rows.size()); }
    const QStringList& row(int index) const { return m_rows.at(index); }
    /// The value of a row in a field (matched trimmed); empty when the file has no such field.
    QString value(int row, const QString& field) const;

private:
    QStringList m_fields;
    QList<QStringList> m_rows;
};
