#include "platform/logic/CsvTable.h"

#include "platform/logic/TextCodec.h"

namespace {

bool blankRecord(const QStringList& record)
{
    for (const QString& v : record) {
        if (!v.trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

CsvTable CsvTable::parse(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    const qsizetype n = text.size();
    const auto endField = [&] {
        record << field;
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        if (!blankRecord(record))
            records << record;
        record.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !wasQuoted && field.trimmed().isEmpty()) {
            // Blanks before an opening quote are not part of the value.
            field.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
        } else if (wasQuoted && c.isSpace()) {
            // Blanks after a closing quote are dropped as well.
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty() || wasQuoted)
        endRecord();

    CsvTable table;
    if (records.isEmpty())
        return table;
    table.m_fields = records.takeFirst();
    const int width = int(table.m_fields.size());
    table.m_rows.reserve(records.size());
    for (QStringList& r : records) {
        while (r.size() < width)
            r << QString();
        table.m_rows << std::move(r);
    }
    return table;
}

CsvTable CsvTable::fromBytes(const QByteArray& bytes)
{
    return parse(TextCodec::decodeText(bytes));
}

int CsvTable::column(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).trimmed() == wanted)
            return i;
    }
    return -1;
}

QString CsvTable::value(int row, const QString& field) const
{
    const int c = column(field);
    if (c < 0)
        return {};
    return m_rows.at(row).value(c);
}
