#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

/**
 * A comma-separated file read as text: quoted fields may hold commas, doubled quotes and line breaks; the first
 * record names the fields. Every value stays text as written (leading zeros, long digit strings).
 *
 * A file is read in pieces as it is parsed, and its values are kept in one block in UTF-8, each after its length,
 * with where each row begins. The block of a file read goes to a scratch file of the table's own (unnamed, gone with
 * the table), read back a row at a time: an export of hundreds of thousands of orders keeps some bytes a row in
 * memory, so that a second file can be read while the first one is still shown. Text parsed from memory keeps its
 * block in memory. Values read back are safe to ask for from several threads at once.
 * Files past the bounds below (bytes, columns, rows, cells, the length of one value) and files that are not text are
 * refused with the reason, never read in part.
 */
class CsvTable
{
public:
    static constexpr qint64 kMaxBytes = qint64(100) << 20;
    static constexpr int kMaxColumns = 1024;
    static constexpr qsizetype kMaxCells = 20000000;
    static constexpr int kMaxRows = 1000000;
    static constexpr int kMaxFieldLength = 65536;
    /// Told the bytes read of the file's size; answering false stops the reading.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    /// Parses decoded text; records of blanks only are skipped, short records are padded with empty values and
    /// values past the titles are left out. Nothing (with the reason) past the bounds.
    static std::optional<CsvTable> parse(const QString& text, QString* error = nullptr);
    /// Decodes the bytes (UTF-8 with or without a byte-order mark, else GB18030) and parses them.
    static std::optional<CsvTable> fromBytes(const QByteArray& bytes, QString* error = nullptr);
    /// Reads a file piece by piece (UTF-8 with or without a byte-order mark, else GB18030); nothing, with the reason
    /// naming the file, when it cannot be read, is not text or is past the bounds; nothing with the reason empty when
    /// `progress` stopped it.
    static std::optional<CsvTable> readFile(
        const QString& path, QString* error = nullptr, const Progress& progress = {});

    /// The field names as written (a trailing blank kept).
    const QStringList& fields() const { return m_fields; }
    /// The column of a field whose trimmed name is `name` trimmed; -1 when none.
    int column(const QString& name) const;
    int rowCount() const { return int(m_rows.size()); }
    /// The values of a row, as many as there are fields.
    QStringList row(int index) const;
    /// One value; empty for a column the file does not have.
    QString cell(int row, int column) const;
    /// The value of a row in a field (matched trimmed); empty when the file has no such field.
    QString value(int row, const QString& field) const;
    /// The rows given ordered by their values in a column as text (as QString::compare orders them), rows of equal
    /// values in the order given; a column the file does not have keeps the order. Nothing when `progress` stopped it.
    std::optional<QList<int>> sorted(
        const QList<int>& rows, int column, Qt::SortOrder order, const Progress& progress = {}) const;
    /// The line of the file on which a row begins (the titles are on line 1 when the file starts with them).
    int lineOf(int row) const { return m_lines.at(row); }

    /// Whether the values are kept in a scratch file rather than in memory.
    bool keptInFile() const;

private:
    friend class CsvParser;
    class Store;

    // The stored values of a row, as many as there are fields: valid until the next call on the same thread.
    QByteArrayView rowBytes(int row) const;

    QStringList m_fields;
    // Per row, each of its fields.size() values as its UTF-8 length (7 bits a byte) and its bytes; shared by copies.
    std::shared_ptr<Store> m_store;
    QVector<quint32> m_rows; // where each row begins in the store
    QVector<int> m_lines;
};
