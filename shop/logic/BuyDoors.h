#pragma once

#include "shop/logic/ShopLedger.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/**
 * The doors of a saved purchase: adding, changing and deleting one line, its payments, marking it paid, changing
 * its master fields and deleting it. Each runs in one transaction of its own that writes its rows, moves the stock
 * by relative updates, recomputes the goods' costs from their cost steps and the purchase's totals from its rows
 * (ShopLedger) before it commits; any failure leaves nothing.
 */
namespace BuyDoors {

/** A line of a saved purchase as the line editor writes it. */
struct Line
{
    int buySlaveId = 0; // 0: a new line of `buyNo`
    QString buyNo;
    int goodsLibId = 0; // a changed line keeps its goods item
    double quantity = 0;
    double price = 0;
    QString remark;
    QString size; // the goods' size (规格型号), copied onto the line
    QVariant cost; // the cost typed for the line in the editor; null: none typed now (a changed line keeps its own)
    int costRule = 1; // the rule of a new cost step
    QString priceFormat; // the price box's format ("0.00")
};

/** What a door did to the goods' costs. */
struct Result
{
    bool ok = false;
    QString error;
    /// Goods whose cost could not be worked out again (cost steps of an older file): their cost price stayed.
    QStringList costsKept;
};

/// Why the ledger cannot hold the line: its quantity, price or typed cost, its amount, or the purchase's total with
/// it; empty when it can (and on a database error, in `error`).
QString lineRefusal(const QSqlDatabase& db, const Line& line, QString* error = nullptr);
/// Adds or changes one line; the stock moves by the quantity (the difference to the stored line). A changed
/// line's cost step is worked out again, and so are the later ones. The line's id goes to `lineId`.
Result saveLine(const QSqlDatabase& db, const Line& line, const QDateTime& now, int* lineId = nullptr);
/// Deletes one line; its quantity leaves the stock exactly.
Result deleteLine(const QSqlDatabase& db, int buySlaveId, const QDateTime& now);
/// Deletes a purchase with its lines and payments; every line's quantity leaves the stock exactly and the goods get
/// the costs and last purchase prices they would have without it.
Result deletePurchase(const QSqlDatabase& db, const QString& buyNo, const QDateTime& now);

/** Goods whose stock a change would take below 0, for the question before it. */
struct StockShortfall
{
    QString goodsName;
    double stockAfter = 0;
};
/// The goods a deleted line (or, with `buySlaveId` 0, the whole purchase) leaves with a stock below 0.
QList<StockShortfall> shortfalls(
    const QSqlDatabase& db, const QString& buyNo, int buySlaveId = 0, QString* error = nullptr);
/// The goods of a changed or new line when the line, as saved, would take their stock below 0; none otherwise.
std::optional<StockShortfall> lineShortfall(const QSqlDatabase& db, const Line& line, QString* error = nullptr);

/** A purchase whose total a line change takes below what was paid for it. */
struct Overpaid
{
    double total = 0; // the total with the line as saved
    double paid = 0;
};
/// The purchase's total and paid amount when the line, as saved, would lower its total below what was paid;
/// none otherwise.
std::optional<Overpaid> lineOverpays(const QSqlDatabase& db, const Line& line, QString* error = nullptr);

/// The cost a changed line's step would give its item by its own rule and typed costs with the line at `quantity`,
/// `price` and `cost` (a new line: the item's current stock and cost, by `rule`); null when it gives none.
QVariant previewCost(const QSqlDatabase& db, const Line& line, QString* error = nullptr);

/** One payment of a purchase. */
struct Payment
{
    int id = 0; // 0: a new one
    QString buyNo;
    QDateTime date;
    double money = 0;
    QString memo;
    QString userName; // BUYPAYDEF1
};
std::optional<Payment> loadPayment(const QSqlDatabase& db, int paymentId, QString* error = nullptr);
/// Whether the purchase's payments, with this one at `money` (replacing payment `paymentId` when set), would
/// exceed its total.
bool wouldOverpay(const QSqlDatabase& db, const QString& buyNo, int paymentId, double money, QString* error = nullptr);
/// Why the ledger cannot hold a payment of `money` (replacing payment `paymentId` when set): the amount, or the sum
/// of the purchase's payments with it; empty when it can.
QString paymentRefusal(const QSqlDatabase& db, const QString& buyNo, int paymentId, double money,
    QString* error = nullptr);
/// Writes a payment (above 0, in cents, dated no later than `now`'s day) and recomputes the purchase; the payment's
/// id goes to `newId`.
Result savePayment(const QSqlDatabase& db, const Payment& payment, const QDateTime& now, int* newId = nullptr);
Result deletePayment(const QSqlDatabase& db, int paymentId, const QDateTime& now);

/// The amount still open: sswr(Σ lines) − sswr(Σ payments), from the rows; 0 when the purchase is gone.
double openAmount(const QSqlDatabase& db, const QString& buyNo, QString* error = nullptr);
struct MarkPaidResult
{
    bool ok = false;
    QString error;
    double amount = 0; // the payment booked
};
/// "设为已付款": one payment of the open amount worked out inside the transaction, dated `now`, by `userName`;
/// refused when nothing is open.
MarkPaidResult markPaid(const QSqlDatabase& db, const QString& buyNo, const QDateTime& now, const QString& userName);

/** The master fields a saved purchase may change ("修改"). */
struct MasterFields
{
    QDateTime buyDate;
    QString subject;
    int providerId = 0;
    QString remark;
};
Result updateMaster(const QSqlDatabase& db, const QString& buyNo, const MasterFields& fields);

} // namespace BuyDoors
