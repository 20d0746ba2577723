/*
 * Imports providers from a workbook sheet into S_GoodsProvider, all or nothing. Titles are matched
 * to provider columns once, then each record is turned into texts, checked for faults and repeated
 * names, and inserted within a single transaction. The first problem stops the writing but not the
 * reading, so later rows are still checked for cell faults. The commit happens only when the whole
 * sheet was read without a fault, an error or a reported repeat.
 */
#include "shop/logic/ProviderImporter.h"

#include "platform/logic/Database.h"
#include "shop/logic/Providers.h"

#include <QSet>
#include <QSqlQuery>

#include <cmath>

namespace ProviderImporter {

QVector<int> match(const QStringList& titles)
{
    const QList<Providers::Column>& columns = Providers::columns();
    // The result is indexed by provider column and holds the sheet column, with -1 for a column
    // the sheet lacks.
    QVector<int> out(columns.size(), -1);
    for (int t = 0; t < titles.size(); ++t) {
        const QString title = titles[t].trimmed().toUpper();
        for (int c = 0; c < columns.size(); ++c) {
            // Either the shown title or the database name matches, ignoring case. When two sheet
            // columns match the same provider column, the later one wins.
            if (title == columns[c].title.toUpper() || title == columns[c].name.toUpper())
                out[c] = t;
        }
    }
    return out;
}

QString cellText(const Workbook::Cell& cell, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (cell.type != Workbook::Cell::Type::Number)
        return cell.text.trimmed();
    const double v = cell.number;
    // Whole numbers are written out from the value itself, so a phone number stored as 13800138000
    // keeps all its digits without an exponent. Fractions fall through to the cell's text.
    if (std::isfinite(v) && v == std::floor(v)) {
        // A workbook keeps 15 significant digits; a longer whole number lost its last digits already.
        if (std::fabs(v) >= 1e15) {
            // 1234567890123456 has 16 digits and lands here, while 999999999999999 with 15 does
            // not. The text is still returned so that the message can show it.
            if (tooLong)
                *tooLong = true;
            return QString::number(v, 'f', 0);
        }
        // The cast cannot overflow, as the value is below 1e15 in size.
        return QString::number(static_cast<qint64>(v));
    }
    return cell.text.trimmed();
}

namespace {

// The trimmed text of each provider column of a row ("" where unmatched), with the row's faults.
QStringList rowTexts(
    const Workbook::Row& cells, const QVector<int>& mapping, const QStringList& titles, QStringList* faults)
{
    const QList<Providers::Column>& columns = Providers::columns();
    QStringList texts;
    for (int c = 0; c < columns.size(); ++c) {
        const int column = mapping[c];
        // A row may end before a mapped column; an empty text keeps the list aligned with the
        // provider columns, which the insert relies on.
        if (column < 0 || column >= cells.size()) {
            texts << QString();
            continue;
        }
        bool tooLong = false;
        const QString text = cellText(cells[column], &tooLong);
        texts << text;
        // Faults of one row: the last column first.
        if (tooLong)
            faults->prepend(titles.value(column)
                + QStringLiteral("的数字超过15位，Excel只保存了前15位：%1。请把该列设为文本格式后重新输入。")
                      .arg(text));
        else if (text.size() > columns[c].maxLength)
            faults->prepend(titles.value(column) + QStringLiteral("超过长度：") + text);
    }
    return texts;
}

} // namespace

Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, Repeats repeats, const Progress& progress)
{
    Outcome outcome;
    const QList<Providers::Column>& columns = Providers::columns();
    QStringList names;
    QStringList marks;
    for (const Providers::Column& c : columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    // Opened before the first insert, so that every return without a commit leaves the import
    // uncommitted.
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        outcome.error = transaction.error();
        return outcome;
    }
    // Both statements are prepared once and run again for each row with new values.
    QSqlQuery insert(db);
    QSqlQuery known(db);
    if (!insert.prepare(QStringLiteral("insert into S_GoodsProvider (%1) values (%2)")
                            .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))
        || !known.prepare(QStringLiteral("select count(*) from S_GoodsProvider where GProviderName = ?"))) {
        outcome.error = Db::errorText(db, insert.lastError());
        return outcome;
    }
    // Index of the provider name within Providers::columns(); it has to follow any change in the
    // order of that list.
    const int nameColumn = 1;
    QSet<QString> seen; // names of the sheet so far, without case as the column compares them
    QStringList titles;
    QVector<int> mapping;
    QString readError;
    int rows = 0;
    const bool read = Workbook::forEachRecord(
        book, sheet, &titles,
        [&](int sheetRow, const Workbook::Row& cells) {
            // The titles are available by the first record, so the mapping is made there and
            // reused for the rest.
            if (mapping.isEmpty())
                mapping = match(titles);
            QStringList faults;
            const QStringList texts = rowTexts(cells, mapping, titles, &faults);
            // Reports at 200, 400 and so on; rows are counted only when there is a callback.
            if (progress && ++rows % 200 == 0)
                progress(rows);
            // Recorded before the test for emptiness and before writing stops, so each faulty row
            // of the sheet gets its entry.
            if (!faults.isEmpty())
                outcome.errorLines << QStringLiteral("第%1行：\n").arg(sheetRow) + faults.join(QStringLiteral("\n"));
            const bool empty = std::all_of(texts.begin(), texts.end(), [](const QString& t) { return t.isEmpty(); });
            if (empty) {
                ++outcome.emptyRows;
                return true;
            }
            if (!outcome.errorLines.isEmpty() || !outcome.error.isEmpty())
                return true; // keep checking, writing stops
            const QString name = texts[nameColumn];
            // Rows without a name are not compared, so several of them can be imported.
            if (!name.isEmpty() && repeats != Repeats::Import) {
                known.addBindValue(name);
                if (!known.exec() || !known.next()) {
                    outcome.error = Db::errorText(db, known.lastError());
                    return true;
                }
                // The query also finds rows inserted earlier in this transaction. The set adds
                // names that differ only by case and names from rows that were not written because
                // a repeat had already been reported.
                const bool repeated = known.value(0).toInt() > 0 || seen.contains(name.toLower());
                // Releases the result before the statement is bound and run for the next row.
                known.finish();
                seen.insert(name.toLower());
                if (repeated) {
                    // With Skip the row is counted and left out, and the import goes on; otherwise
                    // the name is reported, which makes the whole import fail.
                    if (repeats == Repeats::Skip) {
                        ++outcome.skipped;
                        return true;
                    }
                    outcome.repeatedNames << QStringLiteral("第%1行：%2").arg(sheetRow).arg(name);
                }
            }
            // One reported repeat ends the inserts, but the later rows are still compared so that
            // the list of names is complete.
            if (!outcome.repeatedNames.isEmpty())
                return true;
            // Values are bound in the order of the columns named in the statement; empty texts are
            // stored as null.
            for (const QString& t : texts)
                insert.addBindValue(t.isEmpty() ? QVariant() : QVariant(t));
            if (!insert.exec())
                outcome.error = Db::errorText(db, insert.lastError());
            else
                ++outcome.appended;
            return true;
        },
        &readError);
    // A database error already recorded keeps priority over the reader's message.
    if (!read && outcome.error.isEmpty())
        outcome.error = readError;
    // Rows inserted before the problem are not committed, so the count goes back to 0. A sheet
    // with 50 good rows and one faulty row adds nothing.
    if (!read || !outcome.error.isEmpty() || !outcome.errorLines.isEmpty() || !outcome.repeatedNames.isEmpty()) {
        outcome.appended = 0;
        return outcome;
    }
    if (!transaction.commit()) {
        outcome.appended = 0;
        outcome.error = transaction.error();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace ProviderImporter
