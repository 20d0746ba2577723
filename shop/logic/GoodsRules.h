#pragma once

#include "shop/logic/GoodsRecord.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * The rules that every writer of goods rows follows: the checks of the goods editor, the counters that are
 * never empty, the pinyin short name, the price decimals, what counts as low on stock and as a missing cost,
 * and the write of a goods row that touches only what changed.
 */
namespace GoodsRules {

/// The counter columns: never null; every change is coalesce(column, 0) ± a bound value.
const QStringList& counterColumns();

/// Low on stock: a warning stock above 0 that the stock does not exceed. The one comparison of the red rows and
/// the low-stock filter; `lowStockSql` is the same test in SQL (on an empty stock as 0).
bool isLowStock(double stock, double riskyStock);
QString lowStockSql();
/// A cost price that rounds to 0 (0 or empty): the profit of its sales is incomplete.
bool isCostMissing(const QVariant& cost);
/// The decimals of a goods item's prices: 3 to 6 as stored, 2 for anything else.
int priceDecimals(const QVariant& intDef1);

/** The first failed check of a goods row, in the editor's order. */
struct Fault
{
    enum class Kind {
        None,
        NameEmpty, // "请填写产品名称！"
        UnitEmpty, // "请填写单位！"
        PriceEmpty, // "请填写零售单价！"
        PriceNotPositive, // "请填写零售单价。"
        TooLarge, // a price, stock or points beyond what the ledger holds (LedgerLimit)
        CostAbovePrice, // "成本单价不能大于零售价。"
        TooLong, // a text longer than its column
    };
    Kind kind = Kind::None;
    /// The column to mend.
    QString column;
    QString message;

    bool isNone() const { return kind == Kind::None; }
};

/// The checks before the editor's missing-cost question, in order: name, unit, retail price empty, retail price 0
/// or below, a number typed beyond what the ledger holds (one the record does not change stays as it is on file).
Fault checkBeforeCost(const GoodsRecord& record);
/// The checks after it: cost above the retail price, then texts that do not fit their columns.
Fault checkFromCost(const GoodsRecord& record);
/// Both parts without the question (batch edits, imports).
Fault check(const GoodsRecord& record);

/// Empty counters become 0; a changed name gives a new pinyin short name unless that was changed as well.
void fillDefaults(GoodsRecord& record);

struct SaveResult
{
    bool saved = false;
    QString error;
};

/**
 * Writes the record inside the caller's transaction: a new one in full (with its id read back), an existing one
 * by the columns that changed, with counters that are still empty on file set to 0. The record is marked saved.
 */
SaveResult write(const QSqlDatabase& db, GoodsRecord& record);
/// The same in a transaction of its own.
SaveResult save(const QSqlDatabase& db, GoodsRecord& record);

} // namespace GoodsRules
