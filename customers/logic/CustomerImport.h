#pragma once

#include "core/logic/PhoneNumbers.h"
#include "platform/logic/Workbook.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

/**
 * Customers from a workbook sheet: the 45 customer fields a sheet column can feed, the columns merged into one, and
 * the import that checks every row, leaves out repeated customers and appends the rest to one directory, all or
 * nothing, in one pass over the sheet. Each cell is converted by the parser of its field's kind and bound; error rows
 * carry the sheet's own row numbers.
 */
namespace CustomerImport {

enum class Kind { Text, Number, Date };

struct Field
{
    int index; // 1..45
    QString column; // S_CustomInfo column, "CustomName"
    QString label; // "姓名", or the user's own name of a user-named field
    Kind kind;
    int maxLength; // texts; 0 for numbers and dates
};

/// "字符", "数字", "日期".
QString kindText(Kind kind);

/// The 45 fields in their order, with the declared sizes of the name, company, position, mobile, address and number
/// columns of this database and the labels the user gave his own fields.
QVector<Field> fields(const QSqlDatabase& db);
/// For each field the first sheet column whose title equals its label or its column name, or -1.
QVector<int> autoMap(const QVector<Field>& fields, const QStringList& titles);

/// A number written without the user's locale: "12.5", "-3", "1,234.50", "1e3"; none for anything else.
std::optional<double> parseNumber(const QString& text);
/// A date written "yyyy-M-d" or "yyyy/M/d", with or without a time "H:m" or "H:m:s"; none otherwise. (A number cell
/// in a date column is an Excel day number.)
std::optional<QDateTime> parseDate(const QString& text);

/** Sheet columns joined into one: for each listed column "title:text", the parts joined by line breaks. */
struct Merge
{
    QVector<int> columns; // in the sheet's order
    int target = -1; // one of the columns
};
/// Applies the merges to one row (its cells as the sheet shows them), in order.
void applyMerges(QVector<Workbook::Cell>* cells, const QVector<Merge>& merges, const QStringList& titles);

enum class Repeats { None, Mobile, NameAndTel, Both };

struct Options
{
    int classId = -1;
    Repeats repeats = Repeats::Mobile;
    QVector<int> mapping; // per field, the sheet column or -1
    QVector<Merge> merges;
    PhoneNumbers::AreaCodeSet areas;
    int expectedRows = 0; // for the progress: the rows the sheet was found to hold
};

struct Outcome
{
    bool ok = false;
    bool cancelled = false;
    int read = 0; // data rows of the sheet (rows without any value are not rows)
    int imported = 0; // m
    int repeated = 0; // j: on file already, or (name and telephone) accepted earlier in the sheet
    int repeatedInSheet = 0; // k: a mobile number of an earlier row of the sheet
    int emptyRows = 0; // e: nothing in the mapped columns
    QStringList errorLines; // "第" n "行：" and the row's faults; nothing was written when any
    QString error; // a reading or database failure; nothing was written
    QList<int> customIds; // the customers appended
    // Where the time went, in milliseconds.
    qint64 readMs = 0;
    qint64 checkMs = 0;
    qint64 dedupeMs = 0;
    qint64 writeMs = 0;
};

/// Called every few rows with the rows done and the rows expected, and once more with `last` set when every row is
/// read: the last moment a cancel can be taken, since the commit follows. False cancels the import (nothing is
/// written).
using Progress = std::function<bool(int done, int total, bool last)>;

/**
 * Reads the sheet once: checks every row, converts each mapped cell, leaves out rows without values and repeated
 * customers (over the customers on file and the rows accepted so far), and appends the others to `classId` with their
 * initials and carrier, in one transaction that any fault, failure or cancel rolls back.
 */
Outcome run(
    const QSqlDatabase& db, Workbook::Reader& book, int sheet, const Options& options, const Progress& progress = {});

} // namespace CustomerImport
