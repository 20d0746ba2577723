#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/**
 * The SQL of the goods library: the list's query and the conditions of its search boxes, filters and type
 * clicks (every value bound, LIKE patterns escaped), the counts it shows and the commands on goods rows.
 */
namespace GoodsQueries {

/** A condition appended to the list's query, with its bound values. */
struct Condition
{
    QString sql;
    QVariantList values;
};

/// The list's query: every column of the goods and the stock value `stockMoney`.
QString baseSelect();
QString select(const Condition& condition);
/// The list's sort order, used while a list holds fewer than kSortLimit rows.
QString sortOrder();
inline constexpr int kSortLimit = 2000;

/** The search boxes and filters of the library, as typed (not trimmed). */
struct Search
{
    QString name;
    QString goodsNo;
    QString pinyin;
    QString size;
    QString bar; // matched exactly
    bool lowStock = false;
    bool inStock = false;
};
Condition search(const Search& s);
/// The goods of these types (all goods for none).
Condition ofTypes(const QList<int>& typeIds);
/// Goods without a cost price (the green rows).
Condition withoutCost();
/// One goods item by its number (the openers' query).
Condition byGoodsNo(const QString& goodsNo);

/// How many goods have no cost price.
int missingCostCount(const QSqlDatabase& db);

enum class DeleteOutcome { Deleted, HasSales, HasPurchases, Failed };
/// Deletes a goods item unless a sale or purchase line names it, together with its split pairs, in one
/// transaction.
DeleteOutcome removeGoods(const QSqlDatabase& db, int goodsLibId, QString* error = nullptr);

/// Fills the empty pinyin short names from the product names in one transaction; the number filled, or -1.
int fillPinyin(const QSqlDatabase& db, QString* error = nullptr);
/// Sets every empty counter of every goods row to 0 (after imports, for rows written before the rule).
bool fillEmptyCounters(const QSqlDatabase& db, QString* error = nullptr);

} // namespace GoodsQueries
