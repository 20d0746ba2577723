#include "platform/logic/CsvTable.h"

#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

/**
 * Parses text handed over in pieces of any size into a table: each value goes straight into the table's block of
 * text, a blank record is taken back, values past the titles are not kept. The first fault stops it; its text
 * follows the name of the file ("的标题超过1024列…").
 */
class CsvParser
{
public:
    explicit CsvParser(qsizetype expectedChars)
    {
        // Decoded text never has more characters than the file has bytes: one allocation for the whole file.
        m_table.m_text.reserve(expectedChars);
    }

    bool feed(QStringView text)
    {
        for (qsizetype i = 0; i < text.size() && m_fault.isEmpty(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (!(c == QLatin1Char('\n') && m_afterCr))
                    ++m_line;
            }
            const bool crLf = c == QLatin1Char('\n') && m_afterCr;
            m_afterCr = c == QLatin1Char('\r');
            if (m_quoted) {
                if (m_pendingQuote) {
                    m_pendingQuote = false;
                    if (c == QLatin1Char('"')) {
                        append(c);
                        continue;
                    }
                    m_quoted = false; // the quote closed the value: this character is read as outside it
                } else {
                    if (c == QLatin1Char('"'))
                        m_pendingQuote = true;
                    else
                        append(c);
                    continue;
                }
            }
            if (c == QLatin1Char('"') && !m_wasQuoted && fieldIsBlank()) {
                // Blanks before an opening quote are not part of the value.
                m_table.m_text.truncate(m_fieldStart);
                m_quoted = true;
                m_wasQuoted = true;
            } else if (c == QLatin1Char(',')) {
                endField();
                if (m_width >= 0 && m_fieldsInRecord >= m_width) {
                    // Past the titles: nothing is kept up to the next quote or line break.
                    i = find(text, i + 1, false) - 1;
                }
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (!crLf)
                    endRecord();
            } else if (m_wasQuoted && c.isSpace()) {
                // Blanks after a closing quote are dropped as well.
            } else if (!m_wasQuoted) {
                // The common case: plain characters up to the next comma, quote or line break, taken at once.
                const qsizetype end = find(text, i + 1, true);
                append(text.mid(i, end - i));
                i = end - 1;
            } else {
                append(c);
            }
        }
        return m_fault.isEmpty();
    }

    bool finish()
    {
        if (!m_fault.isEmpty())
            return false;
        m_pendingQuote = false;
        m_quoted = false;
        if (m_table.m_text.size() > m_recordStart || m_fieldsInRecord > 0 || m_wasQuoted)
            endRecord();
        return m_fault.isEmpty();
    }

    const QString& fault() const { return m_fault; }
    CsvTable take() { return std::move(m_table); }

private:
    // The first quote or line break (or comma, with `commas`) from `from` on; the end of the text when there is none.
    static qsizetype find(QStringView text, qsizetype from, bool commas)
    {
        const char16_t* begin = text.utf16();
        const char16_t* end = begin + text.size();
        const char16_t* p = begin + from;
        while (p < end && *p != u'"' && *p != u'\r' && *p != u'\n' && !(commas && *p == u','))
            ++p;
        return p - begin;
    }

    void append(QStringView part)
    {
        m_table.m_text.append(part);
        if (m_table.m_text.size() - m_fieldStart > CsvTable::kMaxFieldLength)
            m_fault = QStringLiteral("第%1行有一个值超过%2个字符，不是正常的CSV文件（可能少了一个引号）。")
                          .arg(m_recordLine)
                          .arg(CsvTable::kMaxFieldLength);
    }
    void append(QChar c) { append(QStringView(&c, 1)); }

    bool fieldIsBlank() const { return QStringView(m_table.m_text).mid(m_fieldStart).trimmed().isEmpty(); }

    void endField()
    {
        m_wasQuoted = false;
        const bool titles = m_width < 0;
        if (titles && m_fieldsInRecord >= CsvTable::kMaxColumns) {
            m_fault = QStringLiteral("的标题超过%1列，不是正常的CSV文件。").arg(CsvTable::kMaxColumns);
            return;
        }
        if (!titles && m_fieldsInRecord >= m_width) {
            // Past the titles: nothing names it.
            m_table.m_text.truncate(m_fieldStart);
            return;
        }
        if (!fieldIsBlank())
            m_recordHasValue = true;
        m_table.m_ends.append(quint32(m_table.m_text.size()));
        m_fieldStart = m_table.m_text.size();
        ++m_fieldsInRecord;
    }

    void endRecord()
    {
        endField();
        if (!m_fault.isEmpty())
            return;
        const qsizetype firstEnd = m_table.m_ends.size() - m_fieldsInRecord;
        if (!m_recordHasValue) {
            m_table.m_ends.resize(firstEnd);
            m_table.m_text.truncate(m_recordStart);
        } else if (m_width < 0) {
            for (qsizetype i = firstEnd; i < m_table.m_ends.size(); ++i) {
                const qsizetype from = i == firstEnd ? m_recordStart : m_table.m_ends[i - 1];
                m_table.m_fields << m_table.m_text.mid(from, m_table.m_ends[i] - from);
            }
            m_width = int(m_table.m_fields.size());
            m_table.m_ends.resize(firstEnd);
            m_table.m_text.truncate(m_recordStart);
        } else {
            for (int i = m_fieldsInRecord; i < m_width; ++i)
                m_table.m_ends.append(quint32(m_table.m_text.size()));
            m_table.m_lines.append(m_recordLine);
            if (m_table.m_ends.size() > CsvTable::kMaxCells)
                m_fault
                    = QStringLiteral("的数据超过%1个单元格，不能导入。请分成几个文件导入。").arg(CsvTable::kMaxCells);
        }
        m_recordStart = m_table.m_text.size();
        m_fieldStart = m_recordStart;
        m_fieldsInRecord = 0;
        m_recordHasValue = false;
        m_recordLine = m_line;
    }

    CsvTable m_table;
    QString m_fault;
    int m_width = -1; // the number of titles, once read
    qsizetype m_recordStart = 0;
    qsizetype m_fieldStart = 0;
    int m_fieldsInRecord = 0;
    bool m_recordHasValue = false;
    bool m_quoted = false;
    bool m_wasQuoted = false;
    bool m_pendingQuote = false; // a quote inside a quoted value: doubled, or the value's end
    bool m_afterCr = false;
    int m_line = 1;
    int m_recordLine = 1;
};

std::optional<CsvTable> CsvTable::parse(const QString& text, QString* error)
{
    CsvParser parser(text.size());
    if (!parser.feed(text) || !parser.finish()) {
        if (error)
            *error = QStringLiteral("CSV文件") + parser.fault();
        return std::nullopt;
    }
    return parser.take();
}

std::optional<CsvTable> CsvTable::fromBytes(const QByteArray& bytes, QString* error)
{
    return parse(TextCodec::decodeText(bytes), error);
}

std::optional<CsvTable> CsvTable::readFile(const QString& path, QString* error)
{
    const QString shown = QStringLiteral("文件 ") + QDir::toNativeSeparators(path);
    const auto refuse = [&](const QString& why) -> std::optional<CsvTable> {
        if (error)
            *error = shown + why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral(" 无法读取：") + file.errorString());
    const QString tooLarge = QStringLiteral(" 超过%1 MB，不能导入。请分成几个文件导入。").arg(kMaxBytes >> 20);
    if (file.size() > kMaxBytes)
        return refuse(tooLarge);
    constexpr qint64 kPiece = 1 << 20;
    // UTF-8 first; a file that is not UTF-8 is read again from its start as GB18030.
    for (const bool utf8 : {true, false}) {
        if (!file.seek(0))
            return refuse(QStringLiteral(" 无法读取：") + file.errorString());
        QStringDecoder decoder = utf8 ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                                      : QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
        CsvParser parser(std::min(file.size(), kMaxBytes));
        QByteArray carried;
        qint64 read = 0;
        bool first = true;
        bool notUtf8 = false;
        for (bool end = false; !end && !notUtf8;) {
            QByteArray bytes = file.read(kPiece);
            end = bytes.isEmpty();
            read += bytes.size();
            if (read > kMaxBytes)
                return refuse(tooLarge);
            if (!TextFiles::isText(bytes))
                return refuse(QStringLiteral(" 不是文本文件，请选择从网店导出的CSV文件。"));
            if (first && utf8 && bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            first = false;
            bytes.prepend(carried);
            carried.clear();
            if (!end) {
                // Pieces end after a byte below "0" (a comma, a quote, a blank, a line break): never part of a
                // character in UTF-8 or GB18030, so that each piece decodes on its own. A piece without one holds
                // one value longer than the bound, refused as it is.
                qsizetype cut = bytes.size();
                while (cut > 0 && static_cast<unsigned char>(bytes[cut - 1]) >= 0x30)
                    --cut;
                if (cut > 0) {
                    carried = bytes.mid(cut);
                    bytes.truncate(cut);
                }
            }
            const QString text = decoder.decode(bytes);
            if (utf8 && decoder.hasError()) {
                notUtf8 = true;
                break;
            }
            if (!parser.feed(text))
                return refuse(QLatin1Char(' ') + parser.fault());
        }
        if (notUtf8)
            continue;
        if (!parser.finish())
            return refuse(QLatin1Char(' ') + parser.fault());
        return parser.take();
    }
    return refuse(QStringLiteral(" 无法读取。"));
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

QString CsvTable::cell(int row, int column) const
{
    const qsizetype width = m_fields.size();
    if (row < 0 || row >= rowCount() || column < 0 || column >= width)
        return {};
    const qsizetype at = row * width + column;
    const qsizetype from = at == 0 ? 0 : m_ends[at - 1];
    return m_text.mid(from, m_ends[at] - from);
}

QStringList CsvTable::row(int index) const
{
    QStringList values;
    for (int c = 0; c < m_fields.size(); ++c)
        values << cell(index, c);
    return values;
}

QString CsvTable::value(int row, const QString& field) const
{
    const int c = column(field);
    if (c < 0)
        return {};
    return cell(row, c);
}
