#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

/**
 * The ledger of the shop: totals of sales recomputed from their rows by statements inside the caller's
 * transaction, so that no total is ever written apart from the rows that define it. Every writer of sale lines,
 * receipts, fees or deductions (the sale save, the doors of a saved sale, the goods editor's cost back-fill) calls
 * recomputeSale before it commits; no window reads a total from a grid's footer. Counters of goods and customers
 * move only by relative updates inside the same transaction.
 *
 * The rules of a sale's totals, the same for every writer:
 *   total (`SaleMoney`)        = sswr(Σ SaleSlaveMoney);
 *   profit (`mrefDef1`)        = sswr(Σ SaleSlaveMoney − Σ SaleSlaveAmount × unit cost), a missing cost counting as 0;
 *   complete mark (`mintDef1`) = −1 when no line misses its cost, else 0 (a cost is missing when it rounds to 0);
 *   fees (`mrefDef2`)          = sswr(Σ PayoutMoney of the expense rows carrying the sale's number);
 *   received (`RECIEVEMONEY`)  = sswr(Σ receipts); open (`NOTRECIEVEMONEY`) = sswr(total − received);
 *   deducted (`DecMoney`)      = sswr(−Σ CHARGEMONEY of the card log's deduction rows of the sale);
 *   paid date (`SendDate`)     = as the writer leaves it (see PaidDate); a sale with anything open, also money the
 *                                shop owes (open below 0: a return, an overpayment), has none unless the user set
 *                                one at the save.
 *
 * Points: the customer's current points (`NowPoint`) carry the sum of the line points of his sales. His accumulated
 * points (`TotalPoint`) get a sale's points at the save only when they are above 0 or the sale takes goods back,
 * but every later line change or line delete moves them; so each sale keeps in `IncPoint` what it has put on
 * `TotalPoint` so far, and deleting the sale takes back exactly that.
 */
namespace ShopLedger {

/// The SQL test of a sale line whose unit cost (`srefDef1`) is missing; `line` names the line table or alias.
QString missingCostSql(const QString& line = QStringLiteral("S_SaleSlave"));
/// The cost of the goods of a sale line, quantity × unit cost, a missing cost counting as 0: the one cost rule of
/// the sale's profit and of every statistic.
QString lineCostSql(const QString& line = QStringLiteral("S_SaleSlave"));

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

/** Which sale lines of a goods item a cost change reaches: those of sales within the days (an invalid day: open). */
struct CostScope
{
    int goodsLibId = 0;
    QDate begin;
    QDate end;
};
/// The number of sales in the scope that hold the goods item (what a cost change would recompute).
int costSales(const QSqlDatabase& db, const CostScope& scope, QString* error = nullptr);

struct CostChangeResult
{
    bool ok = false;
    int sales = 0; // sales recomputed
    int lines = 0; // lines that got the cost
    QString error;
};
/**
 * Gives every line of the goods item in the scope's sales this unit cost and recomputes the profit and complete
 * mark of those sales, by a few set-based statements in one transaction of its own; nothing changes on failure.
 */
CostChangeResult changeCost(const QSqlDatabase& db, const CostScope& scope, double cost);

/// How recomputeSale sets the paid date.
enum class PaidDate {
    Keep, // as it is: the save writes what the user entered; fees and card deductions move nothing paid
    AfterLines, // cleared while anything is open; an empty one becomes now when nothing is
    FromReceipts, // cleared while anything is open; else the latest receipt's date (now when there is none)
};

/// Recomputes every total of sale `saleNo` from its rows in the caller's transaction (rules above).
bool recomputeSale(const QSqlDatabase& db, const QString& saleNo, PaidDate paidDate, const QDateTime& now,
    QString* error = nullptr);

/// Sells `quantity` of a goods item (negative: takes it back): sold quantity up, stock down, in the caller's
/// transaction; `lastSaleDay` valid also stamps the goods' last sale date. False when the goods item is gone.
bool moveStock(const QSqlDatabase& db, int goodsLibId, double quantity, const QDate& lastSaleDay, QString* error);

/// Adds `nowPoints` to a customer's current points and `totalPoints` to his accumulated points, in the caller's
/// transaction. False when the customer is gone.
bool addPoints(const QSqlDatabase& db, int customId, double nowPoints, double totalPoints, QString* error);

/// What a sale has put on its customer's accumulated points (`IncPoint`); for a sale saved before the sale kept it,
/// the save's rule judged on its lines as they are.
QString appliedTotalPointsSql(const QString& master = QStringLiteral("S_SaleMaster"));

/// Gives a sale that does not yet keep what it put on the accumulated points that figure, judged on its lines as
/// they are; a door calls it before it changes the lines. In the caller's transaction.
bool settleTotalPoints(const QSqlDatabase& db, const QString& saleNo, QString* error);

/// The customer's last sale date becomes the latest date of his sales, and his last contact date moves up to it
/// (never back), in the caller's transaction.
bool refreshSaleDates(const QSqlDatabase& db, int customId, QString* error);

/**
 * A line of a saved sale changed (the line editor's door, after it wrote the line and moved the stock): the
 * customer gets the points difference (current and accumulated, and the sale keeps it in `IncPoint`), the
 * unit-price format of the sale widens to `priceFormat` when that is longer, and the totals are recomputed; in the
 * caller's transaction.
 */
bool lineChanged(const QSqlDatabase& db, const QString& saleNo, double pointsDelta, const QString& priceFormat,
    const QDateTime& now, QString* error);

struct DoorResult
{
    bool ok = false;
    QString error;
};

/**
 * Deletes one line of a saved sale in a transaction of its own: the stored quantity goes back to stock exactly,
 * the line's points leave the customer (current and accumulated), and the sale's totals are recomputed.
 */
DoorResult deleteLine(const QSqlDatabase& db, int saleSlaveId, const QDateTime& now);

/** The master fields a saved sale may change ("修改"). */
struct MasterFields
{
    QDateTime saleDate;
    QString howSend;
    QString howPay;
    QString salesperson; // StrDef2
    QString remark;
    QDate invoiceDate;
    QString contractNo;
    int priceType = 0;
};
/// Writes the master fields of a saved sale in a transaction of its own; a changed sale date moves the customer's
/// last sale date with it.
DoorResult updateMaster(const QSqlDatabase& db, const QString& saleNo, const MasterFields& fields);

/** A deduction from a member balance for a sale. */
struct Deduction
{
    QString saleNo;
    double amount = 0; // negative gives back what earlier deductions took
    QString userName;
    QString remark;
};
struct DeductionResult
{
    bool ok = false;
    QString error;
    double remaining = 0; // the balance afterwards
    double due = 0; // the amount the sale still had open for the card before
};
/// The amount a sale still has open for the card: sswr(SaleMoney − DecMoney), as stored.
double cardDue(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);
/**
 * Deducts from the balance of the sale's customer in a transaction of its own, checked against the stored balance
 * and the stored deductions of the sale: the amount lies between −DecMoney and the balance and is not 0, so the
 * balance never falls below zero. One card-log row (flag 2, "扣款", −amount), the balance and the sale's
 * deducted total change together.
 */
DeductionResult deduct(const QSqlDatabase& db, const Deduction& deduction, const QDateTime& now);

// ---------------------------------------------------------------------------------------------------------------
// Purchases
//
// The rules of a purchase's totals, the same for every writer (the save, the line doors, payments, marking paid):
//   total (`BuyMoney`)   = sswr(Σ BuySlaveMoney);
//   paid (`PAYMONEY`)    = sswr(Σ BUYPAYMONEY);  open (`NOTPAY`) = sswr(total − paid);
//   paid date (`StrDef2`) = empty while more than nothing is open; else the latest payment's date; a purchase
//                          without payments and with nothing open keeps the date it has (a total of 0 saved
//                          unpaid has none), or gets `now`.
//
// Costs: every goods item keeps its cost steps on the purchase lines (schema: S_BuySlave), so that a changed or
// deleted purchase gives the item the cost it would have had without the change; a step whose cost was set by hand
// in the goods editor since stays a new start.

/// Recomputes every total of purchase `buyNo` from its rows in the caller's transaction (rules above).
bool recomputePurchase(const QSqlDatabase& db, const QString& buyNo, const QDateTime& now, QString* error = nullptr);

/// Takes `quantity` of a goods item into stock (negative: out of it), exactly, in the caller's transaction. False
/// when the goods item is gone.
bool receiveStock(const QSqlDatabase& db, int goodsLibId, double quantity, QString* error);

/** What changed in the cost steps of one goods item, for replayCosts. */
struct CostChange
{
    qint64 fromKey = 0; // the first step to recompute: the id of its first line
    double shift = 0; // the quantity the purchases of that step took in changed by this much
    bool headDeleted = false; // that step is gone; its own figures follow
    QVariant headCostBefore;
    QVariant headCostAfter;
    bool headKnown = true; // false: the gone step came from an older file without its figures
    QVariant headLastPrice; // the last purchase price the step gave before the change (its last line's price)
    QVariant headLastPriceBefore; // the gone step's last purchase price before it
};

/**
 * Recomputes the cost steps of a goods item from `change.fromKey` on, in the caller's transaction: each step's
 * stock before moves by the shift, its cost before follows the step before it (unless that cost was changed by
 * hand in between), its cost after is worked out again by its rule, and the last purchase price before the step
 * after the changed one follows that step's last price (unless changed by hand in between); the item's cost price
 * follows the last step when it still holds what the last step gave it. `complete` is false when a step of an
 * older file (without its figures) stopped the recompute; the item's cost then stays.
 */
bool replayCosts(
    const QSqlDatabase& db, int goodsLibId, const CostChange& change, bool* complete, QString* error = nullptr);

/// The purchase price the item's purchases give it last (the last line of its last cost step); null for none.
QVariant purchaseLastPrice(const QSqlDatabase& db, int goodsLibId, QString* error = nullptr);

} // namespace ShopLedger
