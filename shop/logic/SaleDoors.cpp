/*
 * Changes a saved sale's receipts and lines in the database, settles what is still open, and
 * removes a sale with its effects on stock, points and balance. A writing call first opens a Door,
 * which starts the transaction and registers the money functions, then checks its input, writes
 * rows, lets the ledger bring the sale's totals in line, and commits last. An early return skips
 * the commit and carries the reason in the error text. The reading functions open no transaction
 * of their own, so the doors can call them and see their own uncommitted rows.
 */
#include "shop/logic/SaleDoors.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/LedgerLimit.h"

#include <cmath>

namespace SaleDoors {

namespace {

// One shared constant, because deleteReceipt compares against this text to tell a missing sale
// from a failed query.
const QString kSaleGone = QStringLiteral("该销售单已经不存在。");

// Line prices, points and amounts are stored with four decimals: 12.34567 becomes 123456.7, rounds
// to 123457 and is stored as 12.3457. Halves round away from zero, so negative values mirror
// positive ones.
double fourDecimals(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

/** A transaction whose door answers a DoorResult. */
struct Door
{
    // The transaction member is constructed before the body runs, so both outcomes are judged
    // here. Callers must test ready() before touching the database, since a constructor cannot
    // return the failure.
    explicit Door(const QSqlDatabase& db)
        : transaction(db)
    {
        if (!registerMoneyFunctions(db))
            result.error = QStringLiteral("数据库未连接。");
        else if (!transaction.isActive())
            result.error = transaction.error();
    }
    // The error text doubles as the state: empty means the door may go on.
    bool ready() const { return result.error.isEmpty(); }
    // The one place that sets result.ok to true. A door that returns earlier hands back its result
    // with the error it met.
    ShopLedger::DoorResult commit()
    {
        if (!transaction.commit())
            result.error = transaction.error();
        else
            result.ok = true;
        return result;
    }

    Db::Transaction transaction;
    ShopLedger::DoorResult result;
};

// False has two meanings, told apart by the text: kSaleGone when no row matches, the database's
// message when the query failed. The text is written through `error` unchecked, so it must not be
// null.
bool saleExists(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    // A separate text, so that a message already standing in *error is not mistaken for a failure
    // of this query.
    QString failure;
    const QVariant found
        = Db::scalar(db, QStringLiteral("select 1 from S_SaleMaster where SaleNo = ?"), {saleNo}, &failure);
    if (!failure.isEmpty()) {
        *error = failure;
        return false;
    }
    if (found.isNull()) {
        *error = kSaleGone;
        return false;
    }
    return true;
}

// Receipt changes and markPaid share this call, so they settle the paid date by the same rule. It
// must run after the receipt rows are written and before the commit.
bool recompute(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now, QString* error)
{
    return ShopLedger::recomputeSale(db, saleNo, ShopLedger::PaidDate::FromReceipts, now, error);
}

} // namespace

// Returns nothing both for an unknown id and for a failed query; only the error text tells which,
// as deleteReceipt relies on.
std::optional<Receipt> loadReceipt(const QSqlDatabase& db, int receiptId, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select RECIEVELISTID, SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO from S_RECIEVELIST "
                       "where RECIEVELISTID = ?"),
        {receiptId}, error);
    if (!q.next())
        return std::nullopt;
    Receipt r;
    r.id = q.value(0).toInt();
    r.saleNo = q.value(1).toString();
    r.date = DbDates::fromValue(q.value(2));
    r.money = q.value(3).toDouble();
    r.memo = q.value(4).toString();
    return r;
}

// Compares in rounded amounts, so floating remainders do not count as overpaying. With a total of
// 100 and 60 in other receipts, 40 gives 100 > 100, which is false, while 40.01 gives true. A
// missing sale or failed query also answers false. saveReceipt does not consult this; the decision
// stays with the caller.
bool wouldOverpay(const QSqlDatabase& db, const QString& saleNo, int receiptId, double money, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select coalesce(m.SaleMoney, 0), (select coalesce(sum(RECIEVEMONEY), 0) from S_RECIEVELIST "
                       "where SaleNo = m.SaleNo and RECIEVELISTID <> ?) from S_SaleMaster m where m.SaleNo = ?"),
        {receiptId, saleNo}, error);
    if (!q.next())
        return false;
    return SSWR(q.value(1).toDouble() + SSWR(money)) > SSWR(q.value(0).toDouble());
}

// The receipt being replaced is left out of the sum, so its old amount is not counted beside the
// new one. Look at the error text as well as the returned reason: a failed sum is reported only
// there.
QString receiptRefusal(const QSqlDatabase& db, const QString& saleNo, int receiptId, double money, QString* error)
{
    const double others = Db::scalar(db,
        QStringLiteral("select coalesce(sum(RECIEVEMONEY), 0) from S_RECIEVELIST where SaleNo = ? and RECIEVELISTID <> ?"),
        {saleNo, receiptId}, error)
                              .toDouble();
    return LedgerLimit::amongRefusal(QStringLiteral("收款金额"), money, QStringLiteral("该销售单的收款合计"), others);
}

ShopLedger::DoorResult saveReceipt(const QSqlDatabase& db, const Receipt& receipt, const QDateTime& now, int* newId)
{
    Door door(db);
    if (!door.ready())
        return door.result;
    // Rounded before the test for zero, so 0.004 is refused like 0. Negative amounts pass, as
    // money paid back to the customer is booked that way.
    const double money = SSWR(receipt.money);
    if (money == 0) {
        door.result.error = QStringLiteral("收款金额不能为0。");
        return door.result;
    }
    // An alias into the door's result: whatever a helper writes here is what the early returns
    // below hand back.
    QString& error = door.result.error;
    // A refusal and a database failure both end up in `error`, so the single test after this
    // covers the two.
    if (const QString beyond = receiptRefusal(db, receipt.saleNo, receipt.id, money, &error); !beyond.isEmpty())
        error = beyond;
    if (!error.isEmpty())
        return door.result;
    int id = receipt.id;
    // Only a new receipt needs the sale looked up. A change is tied to its sale by the update's
    // own condition.
    if (id == 0) {
        if (!saleExists(db, receipt.saleNo, &error))
            return door.result;
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) "
                           "values (?, ?, ?, ?)"),
            {receipt.saleNo, DbDates::bind(receipt.date), money, receipt.memo}, &error);
        if (!error.isEmpty())
            return door.result;
        id = q.lastInsertId().toInt();
    } else {
        // Matching SaleNo as well as the id keeps a receipt from being changed under another sale,
        // which would recompute the wrong one.
        QSqlQuery q = Db::query(db,
            QStringLiteral("update S_RECIEVELIST set RECIEVEDATE = ?, RECIEVEMONEY = ?, RECIEVEMEMO = ? "
                           "where RECIEVELISTID = ? and SaleNo = ?"),
            {DbDates::bind(receipt.date), money, receipt.memo, id, receipt.saleNo}, &error);
        if (!error.isEmpty())
            return door.result;
        // SQLite counts matched rows even when the values stay the same, so saving an unedited
        // receipt still gives 1. Another count means the receipt was deleted meanwhile or belongs
        // to a different sale.
        if (q.numRowsAffected() != 1) {
            error = QStringLiteral("该收款记录已经不存在。");
            return door.result;
        }
    }
    if (!recompute(db, receipt.saleNo, now, &error))
        return door.result;
    // Filled before the commit, so the caller should use it only when the result is ok. For a
    // changed receipt it repeats the id passed in.
    if (newId)
        *newId = id;
    return door.commit();
}

ShopLedger::DoorResult deleteReceipt(const QSqlDatabase& db, int receiptId, const QDateTime& now)
{
    Door door(db);
    if (!door.ready())
        return door.result;
    QString& error = door.result.error;
    // Read before the delete, because the row is the only source of the sale number needed for the
    // recompute.
    const std::optional<Receipt> receipt = loadReceipt(db, receiptId, &error);
    if (!receipt) {
        if (error.isEmpty())
            error = QStringLiteral("该收款记录已经不存在。");
        return door.result;
    }
    if (!Db::exec(db, QStringLiteral("delete from S_RECIEVELIST where RECIEVELISTID = ?"), {receiptId}, &error))
        return door.result;
    // A receipt whose sale is gone just goes.
    QString gone;
    // The check writes to `gone` instead of `error`; otherwise a successful delete for a missing
    // sale would return ok together with an error text.
    if (saleExists(db, receipt->saleNo, &gone) && !recompute(db, receipt->saleNo, now, &error))
        return door.result;
    // Any text other than kSaleGone is a real query failure, and then the delete must not be
    // committed.
    if (gone != kSaleGone && !gone.isEmpty()) {
        error = gone;
        return door.result;
    }
    return door.commit();
}

// Taken from the stored total and received sum, not from the NOTRECIEVEMONEY column that paidState
// reads. A total of 100 with 60 received gives 40; a total of 50 with 80 received gives -30, which
// the shop owes.
double openAmount(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    return SSWR(Db::scalar(db,
        QStringLiteral("select coalesce(SaleMoney, 0) - coalesce(RECIEVEMONEY, 0) from S_SaleMaster where SaleNo = ?"),
        {saleNo}, error)
                    .toDouble());
}

PaidState paidState(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    PaidState state;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select coalesce(RECIEVEMONEY, 0), coalesce(NOTRECIEVEMONEY, 0), SendDate from S_SaleMaster "
                       "where SaleNo = ?"),
        {saleNo}, error);
    // A missing sale and a failed query both give the default state, unpaid with zero amounts.
    if (!q.next())
        return state;
    state.received = SSWR(q.value(0).toDouble());
    state.open = SSWR(q.value(1).toDouble());
    // Paid depends on the stored date text alone, not on the amounts: a sale with nothing open but
    // no date still counts as unpaid. Blanks are trimmed, so a text of spaces is no date.
    state.paid = !q.value(2).toString().trimmed().isEmpty();
    state.paidDate = DbDates::fromValue(q.value(2));
    return state;
}

// False can also mean that the query failed, so a caller about to act on it must check the error
// first, as markPaid does.
bool isPaid(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    return paidState(db, saleNo, error).paid;
}

MarkPaidResult markPaid(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now)
{
    MarkPaidResult result;
    Door door(db);
    if (!door.ready()) {
        result.error = door.result.error;
        return result;
    }
    // From here until the commit the helpers write to result.error; the door's own result is used
    // again only at the end.
    if (!saleExists(db, saleNo, &result.error))
        return result;
    const bool paid = isPaid(db, saleNo, &result.error);
    if (!result.error.isEmpty())
        return result;
    if (paid) {
        result.error = QStringLiteral("该销售单已经收款完毕。");
        return result;
    }
    // Read inside the transaction and after the paid check, so the amount booked fits the sale as
    // it now stands. With 40 open, a receipt of 40 is written.
    const double open = openAmount(db, saleNo, &result.error);
    if (!result.error.isEmpty())
        return result;
    // Money the shop owes is paid out as a negative receipt; with nothing open no receipt is needed.
    if ((open != 0
            && !Db::exec(db,
                QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)"),
                {saleNo, DbDates::text(now.date()), open}, &result.error))
        || !recompute(db, saleNo, now, &result.error))
        return result;
    const ShopLedger::DoorResult committed = door.commit();
    result.ok = committed.ok;
    result.error = committed.error;
    result.amount = open;
    return result;
}

// Checks the line's own figures first and returns the first reason found, so the sale's total is
// queried only for a line that is acceptable in itself.
QString lineRefusal(const QSqlDatabase& db, const Line& line, QString* error)
{
    for (const QString& why : {LedgerLimit::refusal(QStringLiteral("销售数量"), line.quantity),
             LedgerLimit::refusal(QStringLiteral("销售价"), line.price),
             LedgerLimit::refusal(QStringLiteral("销售金额"), line.money),
             LedgerLimit::refusal(QStringLiteral("积分"), line.points)}) {
        if (!why.isEmpty())
            return why;
    }
    // The line's stored amount is left out and the new one added: with 200 in other lines and 50
    // here, 250 is tested. A new line has id 0 and so is added to the full sum.
    const double others = Db::scalar(db,
        QStringLiteral("select coalesce(sum(SaleSlaveMoney), 0) from S_SaleSlave where SaleNo = ? and SaleSlaveID <> ?"),
        {line.saleNo, line.saleSlaveId}, error)
                              .toDouble();
    return LedgerLimit::resultRefusal(QStringLiteral("该销售单的总金额"), SSWR(others + line.money));
}

ShopLedger::DoorResult saveLine(const QSqlDatabase& db, const Line& line, const QDateTime& now, int* lineId)
{
    Door door(db);
    if (!door.ready())
        return door.result;
    QString& error = door.result.error;
    // The points are settled before any line row is written, so whatever the ledger reads of the
    // lines is their state before this change.
    if (!saleExists(db, line.saleNo, &error) || !ShopLedger::settleTotalPoints(db, line.saleNo, &error))
        return door.result;
    // A database error wins over a refusal, because a reason built on a failed sum would mislead.
    if (const QString beyond = lineRefusal(db, line, &error); !beyond.isEmpty() || !error.isEmpty()) {
        if (error.isEmpty())
            error = beyond;
        return door.result;
    }
    // For a new line the full quantity and points are the change; a stored line replaces them with
    // differences below.
    double quantityDelta = line.quantity;
    double pointsDelta = line.points;
    int goodsLibId = line.goodsLibId;
    int id = line.saleSlaveId;
    if (id == 0) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                           "SaleSlavePoint, SaleSlaveMoney, SaleSlaveRemark, StrDef1, srefDef1, SaleSlaveDisCount) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {line.saleNo, line.goodsLibId, line.quantity, fourDecimals(line.price), fourDecimals(line.points),
                fourDecimals(line.money), line.remark, line.size, line.cost, line.discount},
            &error);
        if (!error.isEmpty())
            return door.result;
        id = q.lastInsertId().toInt();
    } else {
        // The differences against the line as stored, not as the window loaded it.
        QSqlQuery stored = Db::query(db,
            QStringLiteral("select coalesce(SaleSlaveAmount, 0), coalesce(SaleSlavePoint, 0), GoodsLibId "
                           "from S_SaleSlave where SaleSlaveID = ? and SaleNo = ?"),
            {id, line.saleNo}, &error);
        if (!error.isEmpty())
            return door.result;
        if (!stored.next()) {
            error = QStringLiteral("该销售明细已经不存在。");
            return door.result;
        }
        // Stored 5 and now 8 moves 3 more out of stock; stored 5 and now 2 gives -3 and brings 3
        // back.
        quantityDelta = line.quantity - stored.value(0).toDouble();
        pointsDelta = SSWR(line.points - stored.value(1).toDouble());
        // The update does not write GoodsLibId, so the stock must move on the item the stored line
        // names, even if the caller passed another.
        goodsLibId = stored.value(2).toInt();
        // The ledger calls below register the money functions again, and SQLite refuses to
        // redefine a function while a statement is still running.
        stored.finish();
        if (!Db::exec(db,
                QStringLiteral("update S_SaleSlave set SaleSlaveAmount = ?, SaleSlavePrice = ?, SaleSlavePoint = ?, "
                               "SaleSlaveMoney = ?, SaleSlaveRemark = ?, StrDef1 = ?, SaleSlaveDisCount = ? "
                               "where SaleSlaveID = ?"),
                {line.quantity, fourDecimals(line.price), fourDecimals(line.points), fourDecimals(line.money),
                    line.remark, line.size, line.discount, id},
                &error))
            return door.result;
    }
    // An unchanged quantity moves no stock, but lineChanged below runs regardless, since a new
    // price or amount alone also alters the sale.
    if (quantityDelta != 0 && !ShopLedger::moveStock(db, goodsLibId, quantityDelta, {}, &error))
        return door.result;
    if (!ShopLedger::lineChanged(db, line.saleNo, SSWR(pointsDelta), line.priceFormat, now, &error))
        return door.result;
    if (lineId)
        *lineId = id;
    return door.commit();
}

DeleteResult deleteSale(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now, const QString& userName)
{
    DeleteResult result;
    Door door(db);
    if (!door.ready()) {
        result.error = door.result.error;
        return result;
    }
    QString& error = result.error;
    // Everything needed from the sale is read up front, because its row is deleted further down.
    // The subselect yields null when the customer is no longer on file.
    QSqlQuery master = Db::query(db,
        QStringLiteral("select CustomID, coalesce(DecMoney, 0), coalesce(SaleMoney, 0), "
                       "(select 1 from S_CustomInfo c where c.CustomId = S_SaleMaster.CustomID), %1 "
                       "from S_SaleMaster where SaleNo = ?")
            .arg(ShopLedger::appliedTotalPointsSql()),
        {saleNo}, &error);
    if (!error.isEmpty())
        return result;
    if (!master.next()) {
        error = kSaleGone;
        return result;
    }
    const int customId = master.value(0).toInt();
    const double deducted = SSWR(master.value(1).toDouble());
    const double saleMoney = master.value(2).toDouble();
    const bool customerExists = !master.value(3).isNull();
    const double totalPoints = SSWR(master.value(4).toDouble());
    // No statement may stay open: the money functions are registered again by the ledger's calls.
    master.finish();

    // Stock and sold quantity back, line by line, exactly as stored (rounded as the ledger moves them); a goods
    // item no longer on file is passed over.
    QSqlQuery lines = Db::query(db,
        QStringLiteral("select GoodsLibId, coalesce(SaleSlaveAmount, 0), coalesce(SaleSlavePoint, 0) "
                       "from S_SaleSlave where SaleNo = ?"),
        {saleNo}, &error);
    if (!error.isEmpty())
        return result;
    double points = 0;
    // Collects each goods item once, however many lines name it, for the last sale dates refreshed
    // after the deletes.
    QList<int> goods;
    while (lines.next()) {
        const int goodsLibId = lines.value(0).toInt();
        const double quantity = lines.value(1).toDouble();
        points += lines.value(2).toDouble();
        // With 4 sold and 10 in stock, a line of 3 leaves 1 sold and 13 in stock. A returned line
        // of -2 works the other way: 6 sold and 8 in stock.
        if (!Db::exec(db,
                QStringLiteral("update S_GoodsLib set SaleAmount = round(coalesce(SaleAmount, 0) - ?, 6), "
                               "GoodsStock = round(coalesce(GoodsStock, 0) + ?, 6) where GoodsLibId = ?"),
                {quantity, quantity, goodsLibId}, &error))
            return result;
        if (!goods.contains(goodsLibId))
            goods << goodsLibId;
    }
    lines.finish();
    // Rounded once after the loop, so that rounding differences do not add up line by line.
    points = SSWR(points);
    // The current points lose the lines' points; the accumulated ones exactly what the save and the later doors
    // put there, whatever the lines hold now.
    if (customerExists && !ShopLedger::addPoints(db, customId, -points, -totalPoints, &error))
        return result;
    // The card deduction goes back to the balance, with a log row of its own.
    if (deducted != 0 && customerExists) {
        if (!Db::exec(db,
                QStringLiteral("update S_CustomInfo set RemainMoney = sswr(coalesce(RemainMoney, 0) + ?) "
                               "where CustomId = ?"),
                {deducted, customId}, &error)
            || !Db::exec(db,
                QStringLiteral("insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, SALENO, USERNAME, REMARK, "
                               "CHARGETYPE, CHARGEMONEY, SALEMONEY) values (?, 2, ?, ?, ?, ?, ?, ?, ?)"),
                {DbDates::text(now), customId, saleNo, userName, QStringLiteral("删除销售单"),
                    QStringLiteral("扣款退回"), deducted, saleMoney},
                &error))
            return result;
        // Stays 0 when there was no deduction or the customer is gone, so it reports only money
        // really given back.
        result.credited = deducted;
    }
    // Runs after the loop over the lines, which needs them, and removes the sale's own row last.
    // Table names cannot be bound, so they come from this fixed list while the sale number is
    // bound.
    for (const char* table : {"S_RECIEVELIST", "S_PayoutList", "S_SaleSlave", "S_SaleMaster"}) {
        if (!Db::exec(db, QStringLiteral("delete from %1 where SaleNo = ?").arg(QLatin1String(table)), {saleNo},
                &error))
            return result;
    }
    // Last sale dates follow the sales that remain.
    if (customerExists && !ShopLedger::refreshSaleDates(db, customId, &error))
        return result;
    for (int goodsLibId : goods) {
        // Must follow the deletes, or this sale would still count. The time is cut off, so a sale
        // at 14:20 is kept as 00:00:00 of its day; with no sale left, max is null and the date is
        // cleared.
        if (!Db::exec(db,
                QStringLiteral("update S_GoodsLib set LastSaleDate = (select substr(max(m.SaleDate), 1, 10) || "
                               "' 00:00:00' from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo "
                               "where l.GoodsLibId = ?) where GoodsLibId = ?"),
                {goodsLibId, goodsLibId}, &error))
            return result;
    }
    // The commit decides ok and error; the customer and points are filled in either way and
    // describe a deletion only when ok is true.
    const ShopLedger::DoorResult committed = door.commit();
    result.ok = committed.ok;
    result.error = committed.error;
    result.customId = customId;
    result.points = points;
    result.totalPoints = totalPoints;
    return result;
}

} // namespace SaleDoors
