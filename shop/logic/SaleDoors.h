#pragma once

#include "shop/logic/ShopLedger.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

/**
 * The doors of a saved sale beyond the sale entry's own: its receipts, marking it paid, adding and changing one
 * line, and deleting the whole sale. Each runs in one transaction of its own that writes its rows, moves counters
 * by relative updates and recomputes the sale through the ledger before it commits; any failure leaves nothing.
 */
namespace SaleDoors {

/** One receipt (instalment) of a sale. */
struct Receipt
{
    int id = 0; // 0: a new one
    QString saleNo;
    QDateTime date;
    double money = 0;
    QString memo;
};
std::optional<Receipt> loadReceipt(const QSqlDatabase& db, int receiptId, QString* error = nullptr);
/// Whether the sale's receipts, with this one at `money` (replacing receipt `receiptId` when set), would exceed its
/// total.
bool wouldOverpay(const QSqlDatabase& db, const QString& saleNo, int receiptId, double money, QString* error = nullptr);
/// Why the ledger cannot hold a receipt of `money` (replacing receipt `receiptId` when set): the amount, or the sum
/// of the sale's receipts with it; empty when it can.
QString receiptRefusal(const QSqlDatabase& db, const QString& saleNo, int receiptId, double money,
    QString* error = nullptr);
/// Writes a receipt (a non-zero amount in cents, refused as receiptRefusal says) and recomputes the sale; `id` of the result's receipt in `newId`.
ShopLedger::DoorResult saveReceipt(const QSqlDatabase& db, const Receipt& receipt, const QDateTime& now,
    int* newId = nullptr);
ShopLedger::DoorResult deleteReceipt(const QSqlDatabase& db, int receiptId, const QDateTime& now);

struct MarkPaidResult
{
    bool ok = false;
    QString error;
    double amount = 0; // the receipt booked
};
/// The sale's open amount as stored; 0 when the sale is gone.
double openAmount(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);
/** What a sale has received, what is open and whether it is paid, as stored. */
struct PaidState
{
    double received = 0;
    double open = 0;
    bool paid = false; // a paid date is on file (an empty text, as older files have it, is none)
    QDateTime paidDate;
};
PaidState paidState(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);
bool isPaid(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);
/// "设为已收款": one receipt of the open amount read inside the transaction (below 0 when the shop owes it), dated
/// today, and the paid date; refused when the sale is paid already.
MarkPaidResult markPaid(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now);

/** A line of a saved sale as the line editor writes it. */
struct Line
{
    int saleSlaveId = 0; // 0: a new line of `saleNo`
    QString saleNo;
    int goodsLibId = 0;
    double quantity = 0;
    double price = 0;
    QVariant discount; // null: none
    double money = 0;
    double points = 0;
    QString remark;
    QString size;
    QVariant cost; // a new line's unit cost; a changed line keeps its own
    QString priceFormat; // the price box's format ("0.00")
};
/// Why the ledger cannot hold the line: its quantity, price, amount or points, or the sale's total with it; empty
/// when it can (and on a database error, in `error`).
QString lineRefusal(const QSqlDatabase& db, const Line& line, QString* error = nullptr);
/// Adds or changes one line (refused as lineRefusal says): the stock moves by the quantity (the difference to the stored line), the customer's
/// points by the points (the difference), and the sale is recomputed. The new line's id goes to `lineId`.
ShopLedger::DoorResult saveLine(const QSqlDatabase& db, const Line& line, const QDateTime& now, int* lineId = nullptr);

struct DeleteResult
{
    bool ok = false;
    QString error;
    int customId = 0;
    double points = 0; // the points taken back from the customer's current points
    double totalPoints = 0; // and from his accumulated points
    double credited = 0; // the card deduction given back to the balance
};
/**
 * Deletes a sale with everything it applied: each line's quantity goes back to stock and leaves the sold quantity,
 * the lines' points leave the customer's current points, what the sale put on his accumulated points leaves them
 * (`IncPoint`: the save's share and every later line door's), a card deduction goes back to the balance with a
 * card-log row of its own, the receipts, fees and lines go, and the customer's and goods' last sale dates follow
 * the sales that remain.
 */
DeleteResult deleteSale(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now, const QString& userName);

} // namespace SaleDoors
