/*
 * Turns a byte stream into sheet names, rows and merged ranges, however the bytes are split on
 * arrival. feed() appends to one buffer, and next() has parse() try the record at m_pos through a
 * Cursor. A record cut short gives NeedMore and leaves m_pos alone, so it is parsed again from its
 * tag once more bytes have come. Fault, End and Malformed are final: next() repeats them whatever
 * is fed later.
 */
#include "platform/logic/XlsStream.h"

#include "platform/logic/DbDates.h"

#include <QDate>
#include <QTime>

#include <cstring>

namespace XlsStream {

namespace {

/** Reads fixed-size fields from the buffer; `ok` turns false once a field runs past what has arrived. */
class Cursor
{
public:
    // Borrows the buffer without copying it, so the buffer must not change while a cursor is in
    // use. Each read checks the length first: a failed one leaves both the position and the output
    // untouched.
    Cursor(const QByteArray& bytes, qsizetype pos)
        : m_data(bytes.constData())
        , m_size(bytes.size())
        , m_pos(pos)
    { }

    bool has(qsizetype n) const { return m_size - m_pos >= n; }
    qsizetype pos() const { return m_pos; }

    bool u8(quint8* v)
    {
        if (!has(1))
            return false;
        *v = quint8(m_data[m_pos++]);
        return true;
    }
    bool u16(quint16* v)
    {
        // Low byte first: 0x34 0x12 gives 0x1234. The quint8 casts keep a byte above 0x7F from
        // being sign-extended where char is signed.
        if (!has(2))
            return false;
        *v = quint16(quint8(m_data[m_pos]) | quint8(m_data[m_pos + 1]) << 8);
        m_pos += 2;
        return true;
    }
    bool u32(quint32* v)
    {
        if (!has(4))
            return false;
        *v = 0;
        for (int i = 3; i >= 0; --i)
            *v = *v << 8 | quint8(m_data[m_pos + i]);
        m_pos += 4;
        return true;
    }
    bool f64(double* v)
    {
        if (!has(8))
            return false;
        // Building the bits by shifts makes the result independent of the host's byte order;
        // memcpy then reinterprets them without breaking the aliasing rules.
        quint64 bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | quint8(m_data[m_pos + i]);
        std::memcpy(v, &bits, sizeof bits);
        m_pos += 8;
        return true;
    }
    bool bytes(qsizetype n, QByteArray* out)
    {
        if (!has(n))
            return false;
        *out = QByteArray(m_data + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos;
};

// parse() lets only Date, DateTime and Time get here, so the default branch means Time.
Workbook::Cell dateCell(CellKind kind, const QString& text)
{
    switch (kind) {
    case CellKind::Date:
        return Workbook::Cell::fromDateTime(DbDates::local(QDate::fromString(text, Qt::ISODate), QTime(0, 0)));
    case CellKind::DateTime:
        return Workbook::Cell::fromDateTime(DbDates::parse(text));
    default:
        // A time of day alone: on the spreadsheet's day zero.
        return Workbook::Cell::fromDateTime(
            QDateTime(QDate(1899, 12, 30), QTime::fromString(text, QStringLiteral("HH:mm:ss"))));
    }
}

} // namespace

void Decoder::feed(const QByteArray& bytes)
{
    // Consumed bytes are dropped only once they fill half the buffer: with 1000 bytes held and
    // m_pos at 600, the last 400 move to the front. This spares moving the remainder at every
    // call.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

Decoder::Step Decoder::next()
{
    if (m_final != Step::NeedMore)
        return m_final;
    return parse();
}

Decoder::Step Decoder::malformed(const QString& problem)
{
    m_problem = problem;
    m_final = Step::Malformed;
    return m_final;
}

Decoder::Step Decoder::parse()
{
    Cursor in(m_buffer, m_pos);
    if (!m_started) {
        QByteArray magic;
        if (!in.bytes(sizeof kMagic, &magic))
            return Step::NeedMore;
        if (std::memcmp(magic.constData(), kMagic, sizeof kMagic) != 0)
            return malformed(QStringLiteral("no stream header"));
        // The header is consumed on its own, so a NeedMore further down does not make the next
        // call look for it again.
        m_started = true;
        m_pos = in.pos();
    }
    quint8 tag = 0;
    if (!in.u8(&tag))
        return Step::NeedMore;
    switch (tag) {
    case kSheetName: {
        quint32 length = 0;
        if (!in.u32(&length))
            return Step::NeedMore;
        // Tested before the bytes are waited for; otherwise a huge length would keep the caller
        // feeding an ever larger buffer.
        if (length > kMaxTextBytes)
            return malformed(QStringLiteral("sheet name of %1 bytes").arg(length));
        if (m_sheets >= int(kMaxSheets))
            return malformed(QStringLiteral("too many sheets"));
        QByteArray name;
        if (!in.bytes(length, &name))
            return Step::NeedMore;
        m_name = QString::fromUtf8(name);
        ++m_sheets;
        m_pos = in.pos();
        return Step::SheetName;
    }
    case kRow: {
        quint32 row = 0;
        quint16 count = 0;
        if (!in.u32(&row) || !in.u16(&count))
            return Step::NeedMore;
        // These bounds are XlsStream's, not the larger ones of Workbook. m_lastRow starts at -1 to
        // admit row 0, and a sheet name does not reset it, so rows must rise over the whole
        // stream.
        if (row >= kMaxRows || int(row) <= m_lastRow)
            return malformed(QStringLiteral("row %1 after %2").arg(row).arg(m_lastRow));
        if (count == 0 || count > kMaxColumns)
            return malformed(QStringLiteral("row of %1 cells").arg(count));
        SparseRow cells;
        cells.reserve(count);
        int lastColumn = -1;
        // Cells gather in a local list, since a NeedMore halfway discards them and the next call
        // reads the whole row anew; row() and cells() meanwhile keep the previous row.
        for (int i = 0; i < count; ++i) {
            quint16 column = 0;
            quint8 kind = 0;
            if (!in.u16(&column) || !in.u8(&kind))
                return Step::NeedMore;
            if (column >= kMaxColumns || int(column) <= lastColumn)
                return malformed(QStringLiteral("column %1 after %2").arg(column).arg(lastColumn));
            lastColumn = column;
            if (kind == quint8(CellKind::Number)) {
                double v = 0;
                if (!in.f64(&v))
                    return Step::NeedMore;
                cells.append({column, Workbook::Cell::fromNumber(v)});
                continue;
            }
            if (kind < quint8(CellKind::Text) || kind > quint8(CellKind::Time))
                return malformed(QStringLiteral("cell kind %1").arg(kind));
            quint32 length = 0;
            if (!in.u32(&length))
                return Step::NeedMore;
            if (length > kMaxTextBytes)
                return malformed(QStringLiteral("text of %1 bytes").arg(length));
            QByteArray text;
            if (!in.bytes(length, &text))
                return Step::NeedMore;
            const QString value = QString::fromUtf8(text);
            cells.append({column,
                kind == quint8(CellKind::Text) ? Workbook::Cell::fromText(value) : dateCell(CellKind(kind), value)});
        }
        m_row = int(row);
        m_lastRow = m_row;
        m_cells = std::move(cells);
        m_pos = in.pos();
        return Step::Row;
    }
    case kMerged: {
        quint16 v[4] = {};
        for (quint16& x : v) {
            if (!in.u16(&x))
                return Step::NeedMore;
        }
        // The last row needs no bound of its own: 16 bits end at 65535, the last index of the
        // grid.
        if (v[0] > v[1] || v[2] > v[3] || v[3] >= kMaxColumns)
            return malformed(QStringLiteral("merged range %1-%2, %3-%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]));
        // Counted after all four fields have arrived, so a range parsed again after NeedMore is
        // not counted twice.
        if (++m_mergedCount > kMaxMerged)
            return malformed(QStringLiteral("too many merged ranges"));
        // Rows go from 0-based to 1-based while columns stay 0-based: 0, 2, 1, 1 becomes rows 1 to
        // 3 of column B.
        m_merged = {int(v[0]) + 1, int(v[1]) + 1, int(v[2]), int(v[3])};
        m_pos = in.pos();
        return Step::Merged;
    }
    case kFault: {
        quint8 fault = 0;
        if (!in.u8(&fault))
            return Step::NeedMore;
        if (fault < quint8(XlsFault::NotWorkbook) || fault > quint8(XlsFault::TooLong))
            return malformed(QStringLiteral("fault %1").arg(fault));
        m_fault = XlsFault(fault);
        m_pos = in.pos();
        m_final = Step::Fault;
        return m_final;
    }
    case kEnd:
        m_pos = in.pos();
        m_final = Step::End;
        return m_final;
    default:
        return malformed(QStringLiteral("record %1").arg(int(tag)));
    }
}

} // namespace XlsStream
