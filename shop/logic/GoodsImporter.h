#pragma once

#include "platform/logic/Workbook.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

/**
 * Goods from a workbook sheet: the fourteen goods fields a sheet column can feed, the columns chosen for them by
 * their titles, and the import that checks every row and appends the goods under one type, all or nothing, in
 * one pass over the sheet. Each cell is converted by the same parser that checks it and bound as a number or an
 * ISO date; error rows carry the sheet's own row numbers.
 */
namespace GoodsImporter {

enum class Kind { Text, Number, Date };

struct Field
{
    QString label; // "产品名称"
    QString column; // GoodsName
    Kind kind;
    int maxLength; // texts
    bool mappingRequired;
    QStringList autoTitles; // the first title the sheet has is chosen
};

/// The fields in the order they are checked.
const QVector<Field>& fields();
/// For each field the sheet column chosen by its title, or -1.
QVector<int> autoMap(const QStringList& titles);

/// A number as the user writes it ("12.5", "-3", "1,234.50"); none for anything else.
std::optional<double> parseNumber(const QString& text);
/// A date with or without a time ("2024-3-1", "2024/03/01 8:30"); none for anything else.
std::optional<QDateTime> parseDate(const QString& text);
/// A cell through the parser of its field's kind: numbers and dates of the sheet as they are, texts parsed.
std::optional<double> numberOf(const Workbook::Cell& cell);
std::optional<QDateTime> dateOf(const Workbook::Cell& cell);

/** One sheet row checked and converted. */
struct RowCheck
{
    /// Nothing in product name, goods number and unit: the row is dropped, whatever else it holds.
    bool empty = false;
    /// The row's faults, the last found first, each made of the title, the kind of fault and the value.
    QStringList messages;
    /// The values to bind, one per field (null when unmapped or empty).
    QVariantList values;
};
RowCheck checkRow(const Workbook::Row& cells, const QVector<int>& mapping, const QStringList& titles);

struct Outcome
{
    bool ok = false;
    int appended = 0;
    int emptyRows = 0;
    /// "第" n "行：" and the row's messages, for "ErrorInfo.txt"; nothing was written when any.
    QStringList errorLines;
    /// Rows whose goods number the library has already or an earlier row of the sheet has, each as "第" n "行："
    /// and what it repeats; unless they were allowed, nothing was written when any.
    QStringList repeatedNumbers;
    /// A reading or database failure (nothing was written).
    QString error;
};

using Progress = std::function<void(int rowsDone)>;

/// Whether goods numbers already in the library, or repeated in the sheet, may be imported.
enum class Repeats { Refuse, Allow };

/**
 * Reads the sheet once: checks every data row and appends the good ones under `typeId` with the goods editor's
 * defaults (counters 0, warning stock 1, two price decimals, on sale from `today`, the pinyin short name) in one
 * transaction, which is rolled back when any row has an error, or when a goods number repeats and repeats are
 * refused (goods numbers compared as the library compares them, without case).
 */
Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, const QVector<int>& mapping, int typeId,
    const QDate& today, const Progress& progress = {}, Repeats repeats = Repeats::Refuse);

} // namespace GoodsImporter
