#pragma once

#include "platform/logic/Workbook.h"
#include "platform/logic/XlsStreamFormat.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace XlsStream {

/// The cells of one row that hold a value, by column, ascending.
using SparseRow = QVector<QPair<int, Workbook::Cell>>;

/**
 * Reads the stream of the .xls reader program as it arrives. Anything out of the stream's grammar or bounds
 * (XlsStreamFormat.h) ends it as Malformed: the reader program is not trusted more than the file it read.
 *
 *     Decoder d;
 *     d.feed(bytes);
 *     for (Decoder::Step s; (s = d.next()) != Decoder::Step::NeedMore;) { ... }
 */
class Decoder
{
public:
    enum class Step { NeedMore, SheetName, Row, Merged, Fault, End, Malformed };

    void feed(const QByteArray& bytes);
    /// The next record when it has arrived whole. After End or Malformed it stays there.
    Step next();

    /// SheetName: the name.
    const QString& sheetName() const { return m_name; }
    /// Row: its index (0 for the sheet's first row) and its cells.
    int row() const { return m_row; }
    const SparseRow& cells() const { return m_cells; }
    /// Merged: the range, rows counted from 1 as the sheet shows them.
    const Workbook::MergedRange& merged() const { return m_merged; }
    /// Fault: why the reader gave up.
    XlsFault fault() const { return m_fault; }
    /// Malformed: what was wrong (for the log of a developer, not for the user).
    const QString& problem() const { return m_problem; }

private:
    Step parse();
    Step malformed(const QString& problem);

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_started = false;
    Step m_final = Step::NeedMore;
    QString m_name;
    int m_row = -1;
    int m_lastRow = -1;
    int m_sheets = 0;
    SparseRow m_cells;
    Workbook::MergedRange m_merged;
    quint32 m_mergedCount = 0;
    XlsFault m_fault = XlsFault::Unreadable;
    QString m_problem;
};

} // namespace XlsStream
