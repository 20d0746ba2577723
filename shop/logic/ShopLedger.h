#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/**
 * The ledger of the shop: totals of sales recomputed from their lines by one statement inside the caller's
 * transaction, so that no total is ever written apart from the rows that define it. Every writer of sale lines
 * (the sale save, changes to saved sales, the goods editor's cost back-fill) calls it before it commits; no
 * window reads a total from a grid's footer.
 *
 * The profit rule of a sale, the same for every writer:
 *   profit (`mrefDef1`)     = sswr(Σ SaleSlaveMoney − Σ SaleSlaveAmount × unit cost), a missing cost counting as 0;
 *   complete mark (`mintDef1`) = −1 when no line misses its cost, else 0;
 *   a cost is missing when it rounds to 0 (0 or empty).
 */
namespace ShopLedger {

/// The SQL test of a sale line whose unit cost (`srefDef1`) is missing; `line` names the line table or alias.
QString missingCostSql(const QString& line = QStringLiteral("S_SaleSlave"));

/**
 * Recomputes profit and complete mark of the sales whose `SaleNo` the select `saleNumbers` lists (with its bound
 * values), in the caller's transaction. False with the error text.
 */
bool recomputeProfit(
    const QSqlDatabase& db, const QString& saleNumbers, const QVariantList& values, QString* error = nullptr);

struct BackfillResult
{
    bool ok = false;
    int lines = 0; // lines that got the cost
    int sales = 0; // sales whose profit was recomputed
    QString error;
};

/**
 * Gives every sale line of a goods item that misses its cost this cost (as stored, not rounded) and recomputes
 * those sales, all in one transaction of its own; nothing changes on failure.
 */
BackfillResult backfillCost(const QSqlDatabase& db, int goodsLibId, double cost);

} // namespace ShopLedger
