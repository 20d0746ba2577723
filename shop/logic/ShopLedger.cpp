/*
 * Keeps the figures stored on sales, customers, goods items and purchases in step with the rows
 * they come from. The smaller functions write one kind of figure each and leave the transaction to
 * the caller; deleteLine, updateMaster, deduct, backfillCost and changeCost open their own and set
 * ok after the commit. Changes to a sale's lines or deductions end in recomputeSale, which sums
 * the totals anew and closes with recomputeProfit. For purchases, recomputePurchase does the
 * totals and replayCosts carries a changed purchase through the later costs. Much of the SQL calls
 * sswr, so registerMoneyFunctions has to succeed first.
 */
#include "shop/logic/ShopLedger.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/BuyCost.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <utility>

namespace ShopLedger {

// A line has no cost when it is null, 0 or rounds to 0. backfillCost and the mark set by
// recomputeProfit share this test, so a line given a real cost also stops marking its sale.
QString missingCostSql(const QString& line)
{
    return QStringLiteral("sswr(coalesce(%1.srefDef1, 0)) = 0").arg(line);
}

// A missing cost counts as 0, which puts the line's whole money into the profit. Nothing is
// rounded here; recomputeProfit rounds the sum.
QString lineCostSql(const QString& line)
{
    return QStringLiteral("coalesce(%1.SaleSlaveAmount, 0) * coalesce(%1.srefDef1, 0)").arg(line);
}

// The text in saleNumbers goes inside "in (…)": a select or a single "?", with `values` for its
// placeholders. A line of 100 for 2 pieces at cost 30 and a line of 50 without cost give mrefDef1
// 40 + 50 = 90 and mintDef1 0, the mark that the sales list filters on. With no such line mintDef1
// is -1. A number that matches no sale is not an error.
bool recomputeProfit(const QSqlDatabase& db, const QString& saleNumbers, const QVariantList& values, QString* error)
{
    if (!registerMoneyFunctions(db)) {
        if (error)
            *error = QStringLiteral("数据库未连接。");
        return false;
    }
    const QString sql = QStringLiteral(
        "update S_SaleMaster set "
        "mrefDef1 = (select sswr(coalesce(sum(coalesce(l.SaleSlaveMoney, 0) - %1), 0)) from S_SaleSlave l "
        "where l.SaleNo = S_SaleMaster.SaleNo), "
        "mintDef1 = case when exists (select 1 from S_SaleSlave l where l.SaleNo = S_SaleMaster.SaleNo and %2) "
        "then 0 else -1 end "
        "where SaleNo in (%3)")
                            .arg(lineCostSql(QStringLiteral("l")), missingCostSql(QStringLiteral("l")), saleNumbers);
    return Db::exec(db, sql, values, error);
}

// Gives the cost to the item's lines that have none and leaves the costs already there alone. Each
// early return comes before the commit, so lines and profits change together or not at all.
BackfillResult backfillCost(const QSqlDatabase& db, int goodsLibId, double cost)
{
    BackfillResult result;
    if (!registerMoneyFunctions(db)) {
        result.error = QStringLiteral("数据库未连接。");
        return result;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return result;
    }
    // The sales to recompute are those that had such a line before the lines change.
    if (!Db::exec(db, QStringLiteral("create temp table if not exists ledger_sales (SaleNo text primary key)"), {},
            &result.error)
        || !Db::exec(db, QStringLiteral("delete from temp.ledger_sales"), {}, &result.error)
        || !Db::exec(db,
            QStringLiteral("insert or ignore into temp.ledger_sales (SaleNo) "
                           "select distinct SaleNo from S_SaleSlave where GoodsLibId = ? and %1")
                .arg(missingCostSql()),
            {goodsLibId}, &result.error))
        return result;
    result.sales = Db::scalar(db, QStringLiteral("select count(*) from temp.ledger_sales")).toInt();
    QSqlQuery update = Db::query(db,
        QStringLiteral("update S_SaleSlave set srefDef1 = ? where GoodsLibId = ? and %1").arg(missingCostSql()),
        {cost, goodsLibId}, &result.error);
    if (!result.error.isEmpty())
        return result;
    result.lines = update.numRowsAffected();
    if (!recomputeProfit(db, QStringLiteral("select SaleNo from temp.ledger_sales"), {}, &result.error))
        return result;
    // The outcome is not checked because the next run empties the table before it fills it.
    Db::exec(db, QStringLiteral("delete from temp.ledger_sales"));
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

// The sales of a cost change's scope, as a select with its values.
QString costSalesSelect(const CostScope& scope, QVariantList& values)
{
    // Without dates the master row is not looked at; with one, a line whose sale has no master row
    // drops out. The values are added in the order of their placeholders, the item id first.
    QString sql = QStringLiteral("select distinct l.SaleNo from S_SaleSlave l where l.GoodsLibId = ?");
    values << scope.goodsLibId;
    if (scope.begin.isValid() || scope.end.isValid()) {
        sql += QStringLiteral(" and exists (select 1 from S_SaleMaster m where m.SaleNo = l.SaleNo");
        if (scope.begin.isValid()) {
            sql += QStringLiteral(" and m.SaleDate >= ?");
            values << DbDates::text(QDateTime(scope.begin, QTime(0, 0)));
        }
        if (scope.end.isValid()) {
            sql += QStringLiteral(" and m.SaleDate <= ?");
            values << DbDates::text(QDateTime(scope.end, QTime(23, 59, 59)));
        }
        sql += QLatin1Char(')');
    }
    return sql;
}

} // namespace

// Counts over the same select that changeCost uses, so a count taken beforehand covers the sales
// that the change will reach.
int costSales(const QSqlDatabase& db, const CostScope& scope, QString* error)
{
    QVariantList values;
    const QString select = costSalesSelect(scope, values);
    return Db::scalar(db, QStringLiteral("select count(*) from (%1)").arg(select), values, error).toInt();
}

// Unlike backfillCost, this overwrites the costs already on the item's lines in those sales. When
// a line of 100 for 2 pieces goes from cost 30 to 35, its share of the profit falls from 40 to 30.
CostChangeResult changeCost(const QSqlDatabase& db, const CostScope& scope, double cost)
{
    CostChangeResult result;
    if (!registerMoneyFunctions(db)) {
        result.error = QStringLiteral("数据库未连接。");
        return result;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return result;
    }
    QVariantList values;
    const QString select = costSalesSelect(scope, values);
    // Fixing the sale numbers in a table makes the count, the line update and the profit work on
    // one set. The table outlives the call on this connection, so it has to be emptied before it
    // is filled. Its nocase key turns spellings that differ only in case into one row.
    if (!Db::exec(db,
            QStringLiteral("create temp table if not exists cost_sales (SaleNo text collate nocase primary key)"), {},
            &result.error)
        || !Db::exec(db, QStringLiteral("delete from temp.cost_sales"), {}, &result.error)
        || !Db::exec(
            db, QStringLiteral("insert or ignore into temp.cost_sales (SaleNo) ") + select, values, &result.error))
        return result;
    result.sales = Db::scalar(db, QStringLiteral("select count(*) from temp.cost_sales")).toInt();
    QSqlQuery update = Db::query(db,
        QStringLiteral("update S_SaleSlave set srefDef1 = ? "
                       "where GoodsLibId = ? and SaleNo in (select SaleNo from temp.cost_sales)"),
        {cost, scope.goodsLibId}, &result.error);
    if (!result.error.isEmpty())
        return result;
    result.lines = update.numRowsAffected();
    if (!recomputeProfit(db, QStringLiteral("select SaleNo from temp.cost_sales"), {}, &result.error)
        || !Db::exec(db, QStringLiteral("delete from temp.cost_sales"), {}, &result.error))
        return result;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

// Answers false in every case, so that a caller can set the error and return in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool connected(const QSqlDatabase& db, QString* error)
{
    return registerMoneyFunctions(db) || fail(error, QStringLiteral("数据库未连接。"));
}

// Runs an update that must change exactly one row; `gone` is the error when it changes none.
bool updateOne(
    const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& gone, QString* error)
{
    // SQLite counts a matched row as changed even when its values stay the same, so a recompute
    // that alters nothing still passes. The failure text is kept locally because the caller may
    // have given no error pointer.
    QString failure;
    QSqlQuery q = Db::query(db, sql, values, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    return q.numRowsAffected() == 1 || fail(error, gone);
}

const QString kSaleGone = QStringLiteral("该销售单已经不存在。");
const QString kCustomerGone = QStringLiteral("该客户资料已经不存在。");

// Runs a door's writes in a transaction of its own: committed when `writes` answers true, else rolled back;
// `result` gets the error or ok.
template<class Result> void inTransaction(const QSqlDatabase& db, Result& result, const std::function<bool()>& writes)
{
    // `writes` has to set result.error itself before it answers false. Since ok is set last, it
    // cannot be true for work that was not committed.
    if (!connected(db, &result.error))
        return;
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return;
    }
    if (!writes())
        return;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return;
    }
    result.ok = true;
}

} // namespace

// The sale's lines, receipts, expenses and log rows must already be in their new state, because
// each total is summed afresh from them. On failure the first update may already have been done,
// so the caller has to roll back.
bool recomputeSale(
    const QSqlDatabase& db, const QString& saleNo, PaidDate paidDate, const QDateTime& now, QString* error)
{
    if (!connected(db, error))
        return false;
    const QVariant no = saleNo;
    // DecMoney turns the sign of the log: a deduction of 30 is logged as -30 and 10 given back as
    // 10, which makes 20 deducted. The number is bound five times, for the four subqueries and the
    // where.
    if (!updateOne(db,
            QStringLiteral(
                "update S_SaleMaster set "
                "SaleMoney = (select sswr(coalesce(sum(SaleSlaveMoney), 0)) from S_SaleSlave where SaleNo = ?), "
                "RECIEVEMONEY = (select sswr(coalesce(sum(RECIEVEMONEY), 0)) from S_RECIEVELIST where SaleNo = ?), "
                "mrefDef2 = (select sswr(coalesce(sum(PayoutMoney), 0)) from S_PayoutList where SaleNo = ?), "
                "DecMoney = (select sswr(-coalesce(sum(CHARGEMONEY), 0)) from S_MONEYLOG2 "
                "where SALENO = ? and LOGFLAG = 2) "
                "where SaleNo = ?"),
            {no, no, no, no, no}, kSaleGone, error))
        return false;
    // Money open either way, owed to the shop or by it, leaves a sale unpaid.
    const QString latestReceipt
        = QStringLiteral("(select max(RECIEVEDATE) from S_RECIEVELIST where SaleNo = S_SaleMaster.SaleNo)");
    // The open money needs a second update, because set expressions read the row as it was before
    // the statement and would use the old totals. AfterLines keeps a paid date already there or
    // else takes `now`; FromReceipts takes the latest receipt's date or else `now`; Keep writes
    // SendDate back unchanged. In the first two cases a sale of 100 with 80 or 120 received loses
    // its date.
    QString paid = QStringLiteral("SendDate");
    if (paidDate == PaidDate::AfterLines)
        paid = QStringLiteral("case when sswr(SaleMoney - RECIEVEMONEY) <> 0 then null else coalesce(SendDate, ?) end");
    else if (paidDate == PaidDate::FromReceipts)
        paid = QStringLiteral("case when sswr(SaleMoney - RECIEVEMONEY) <> 0 then null else coalesce(%1, ?) end")
                   .arg(latestReceipt);
    // The date's placeholder stands before the one in the where, and under Keep there is none, so
    // binding `now` there would shift the sale number.
    QVariantList values;
    if (paidDate != PaidDate::Keep)
        values << DbDates::text(now);
    values << no;
    if (!updateOne(db,
            QStringLiteral("update S_SaleMaster set NOTRECIEVEMONEY = sswr(SaleMoney - RECIEVEMONEY), SendDate = %1 "
                           "where SaleNo = ?")
                .arg(paid),
            values, kSaleGone, error))
        return false;
    return recomputeProfit(db, QStringLiteral("?"), {no}, error);
}

// A positive quantity is a sale, a negative one takes it back: with 10 in stock and 5 sold, 2
// gives 8 and 7, and -2 then restores both. Without the rounding, 0.3 less 0.1 would be stored as
// 0.19999999999999998. An invalid lastSaleDay leaves LastSaleDate as it is.
bool moveStock(const QSqlDatabase& db, int goodsLibId, double quantity, const QDate& lastSaleDay, QString* error)
{
    // Counters round to six decimals, so that selling and taking back a fractional quantity leaves them exact.
    if (lastSaleDay.isValid()) {
        return updateOne(db,
            QStringLiteral("update S_GoodsLib set SaleAmount = round(coalesce(SaleAmount, 0) + ?, 6), "
                           "GoodsStock = round(coalesce(GoodsStock, 0) - ?, 6), LastSaleDate = ? where GoodsLibId = ?"),
            {quantity, quantity, DbDates::text(lastSaleDay), goodsLibId}, QStringLiteral("该商品已经不存在。"),
            error);
    }
    return updateOne(db,
        QStringLiteral("update S_GoodsLib set SaleAmount = round(coalesce(SaleAmount, 0) + ?, 6), "
                       "GoodsStock = round(coalesce(GoodsStock, 0) - ?, 6) where GoodsLibId = ?"),
        {quantity, quantity, goodsLibId}, QStringLiteral("该商品已经不存在。"), error);
}

bool addPoints(const QSqlDatabase& db, int customId, double nowPoints, double totalPoints, QString* error)
{
    if (!connected(db, error))
        return false;
    // Returns before the customer is looked for, so a deleted customer is an error only when
    // points have to move.
    if (nowPoints == 0 && totalPoints == 0)
        return true;
    return updateOne(db,
        QStringLiteral("update S_CustomInfo set NowPoint = sswr(coalesce(NowPoint, 0) + ?), "
                       "TotalPoint = sswr(coalesce(TotalPoint, 0) + ?) where CustomId = ?"),
        {nowPoints, totalPoints, customId}, kCustomerGone, error);
}

// A stored IncPoint wins. Otherwise the lines' points are summed, and a sum of 0 or less counts
// only if some line has a negative quantity. Points of 5 and 3 give 8; a sum of -4 gives -4 with
// such a line and 0 without one.
QString appliedTotalPointsSql(const QString& master)
{
    return QStringLiteral(
        "coalesce(%1.IncPoint, (select case when sswr(coalesce(sum(l.SaleSlavePoint), 0)) > 0 "
        "or coalesce(max(l.SaleSlaveAmount < 0), 0) = 1 then sswr(coalesce(sum(l.SaleSlavePoint), 0)) else 0 end "
        "from S_SaleSlave l where l.SaleNo = %1.SaleNo))")
        .arg(master);
}

// Fixes that figure on the sale while its lines still show it. A sale that already has one does
// not match the where, and no changed row is no failure, so a second call changes nothing.
bool settleTotalPoints(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    return connected(db, error)
        && Db::exec(db,
            QStringLiteral("update S_SaleMaster set IncPoint = %1 where SaleNo = ? and IncPoint is null")
                .arg(appliedTotalPointsSql()),
            {saleNo}, error);
}

namespace {

// The customer of a saved sale gets `points` on both counters, and the sale keeps what it put on the accumulated
// ones; a sale without a customer moves nothing.
bool moveSalePoints(
    const QSqlDatabase& db, const QString& saleNo, const QVariant& customId, double points, QString* error)
{
    // Settling comes first because null plus a number is null in SQL, so IncPoint would stay null.
    // A sale whose lines gave 8 points and now loses 3 goes from null to 8 and then to 5.
    if (points == 0 || customId.isNull())
        return true;
    return settleTotalPoints(db, saleNo, error) && addPoints(db, customId.toInt(), points, points, error)
        && updateOne(db, QStringLiteral("update S_SaleMaster set IncPoint = sswr(IncPoint + ?) where SaleNo = ?"),
            {points, saleNo}, kSaleGone, error);
}

} // namespace

// LastSaleDate is taken anew from the sales on file, so it can also go back or become null.
// alarmDate just moves forward: an earlier or null one is raised to LastSaleDate, a later one
// stays.
bool refreshSaleDates(const QSqlDatabase& db, int customId, QString* error)
{
    return updateOne(db,
               QStringLiteral(
                   "update S_CustomInfo set "
                   "LastSaleDate = (select max(SaleDate) from S_SaleMaster where CustomID = ?) where CustomId = ?"),
               {customId, customId}, kCustomerGone, error)
        && Db::exec(db,
            QStringLiteral("update S_CustomInfo set alarmDate = LastSaleDate "
                           "where CustomId = ? and LastSaleDate is not null "
                           "and (alarmDate is null or alarmDate < LastSaleDate)"),
            {customId}, error);
}

// Runs inside the caller's transaction once the line is written. IncPoint has to be settled before
// the line changes, as deleteLine does. If it is still null here, it is summed from the lines as
// they now stand, and the 5 points of an added line would count in that sum and again in
// pointsDelta.
bool lineChanged(const QSqlDatabase& db, const QString& saleNo, double pointsDelta, const QString& priceFormat,
    const QDateTime& now, QString* error)
{
    QString failure;
    QSqlQuery sale
        = Db::query(db, QStringLiteral("select CustomID from S_SaleMaster where SaleNo = ?"), {saleNo}, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    if (!sale.next())
        return fail(error, kSaleGone);
    const QVariant customId = sale.value(0);
    sale.finish();
    if (!moveSalePoints(db, saleNo, customId, pointsDelta, error))
        return false;
    // The sale's price format only grows: "0.000" replaces "0.00" because it is longer, and a
    // shorter one changes nothing. Matching no row is normal here, hence exec and not updateOne.
    if (!priceFormat.isEmpty()
        && !Db::exec(db,
            QStringLiteral("update S_SaleMaster set StrDef1 = ? "
                           "where SaleNo = ? and length(coalesce(StrDef1, '')) < length(?)"),
            {priceFormat, saleNo, priceFormat}, error))
        return false;
    return recomputeSale(db, saleNo, PaidDate::AfterLines, now, error);
}

// Takes back what the line did to stock and points, and then removes it. Because of the inner
// join, a line whose sale is missing is also reported as no longer there.
DoorResult deleteLine(const QSqlDatabase& db, int saleSlaveId, const QDateTime& now)
{
    DoorResult result;
    inTransaction(db, result, [&] {
        QSqlQuery line = Db::query(db,
            QStringLiteral("select l.SaleNo, l.GoodsLibId, l.SaleSlaveAmount, l.SaleSlavePoint, m.CustomID "
                           "from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo where l.SaleSlaveID = ?"),
            {saleSlaveId}, &result.error);
        if (!result.error.isEmpty())
            return false;
        if (!line.next())
            return fail(&result.error, QStringLiteral("该销售明细已经不存在。"));
        const QString saleNo = line.value(0).toString();
        const int goods = line.value(1).toInt();
        const double quantity = line.value(2).toDouble();
        const double points = line.value(3).toDouble();
        const QVariant customId = line.value(4);
        // The values are copied out, so the select can end before the writes start. The chain
        // below stops at its first failure. recomputeSale has to follow the delete, or it would
        // still sum the line, and the empty day leaves the item's LastSaleDate alone.
        line.finish();
        // The stored quantity exactly: a line of 0.333 gives back 0.333. What the sale put on the accumulated
        // points is settled while the line is still there.
        return settleTotalPoints(db, saleNo, &result.error) && moveStock(db, goods, -quantity, {}, &result.error)
            && moveSalePoints(db, saleNo, customId, -points, &result.error)
            && updateOne(db, QStringLiteral("delete from S_SaleSlave where SaleSlaveID = ?"), {saleSlaveId},
                QStringLiteral("该销售明细已经不存在。"), &result.error)
            && recomputeSale(db, saleNo, PaidDate::AfterLines, now, &result.error);
    });
    return result;
}

// None of these fields enters the sale's totals, so recomputeSale is not called. SaleDate does
// feed the customer's dates, which are refreshed after the update, when the new date is stored; a
// sale without a customer skips that.
DoorResult updateMaster(const QSqlDatabase& db, const QString& saleNo, const MasterFields& fields)
{
    DoorResult result;
    inTransaction(db, result, [&] {
        const QVariant customId = Db::scalar(
            db, QStringLiteral("select CustomID from S_SaleMaster where SaleNo = ?"), {saleNo}, &result.error);
        if (!result.error.isEmpty())
            return false;
        return updateOne(db,
                   QStringLiteral("update S_SaleMaster set SaleDate = ?, HowSend = ?, HowPay = ?, StrDef2 = ?, "
                                  "SaleRemark = ?, invoiceDate = ?, CONTRACTNO = ?, mintDef2 = ? where SaleNo = ?"),
                   {DbDates::bind(fields.saleDate), fields.howSend, fields.howPay, fields.salesperson, fields.remark,
                       DbDates::bind(fields.invoiceDate), fields.contractNo, fields.priceType, saleNo},
                   kSaleGone, &result.error)
            && (!customId.isValid() || customId.isNull() || refreshSaleDates(db, customId.toInt(), &result.error));
    });
    return result;
}

// The sale's money less what was already deducted: 100 with 30 deducted gives 70. Receipts are not
// taken off. A failure answers 0, just as a fully deducted sale does, so the caller has to look at
// the error.
double cardDue(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select coalesce(SaleMoney, 0), coalesce(DecMoney, 0) from S_SaleMaster where SaleNo = ?"),
        {saleNo}, &failure);
    if (!failure.isEmpty() || !q.next()) {
        fail(error, failure.isEmpty() ? kSaleGone : failure);
        return 0;
    }
    return SSWR(q.value(0).toDouble() - q.value(1).toDouble());
}

// A positive amount takes money from the customer's balance and a negative one gives it back. An
// amount that rounds to 0 is refused before a transaction is opened.
DeductionResult deduct(const QSqlDatabase& db, const Deduction& deduction, const QDateTime& now)
{
    DeductionResult result;
    const double amount = SSWR(deduction.amount);
    if (amount == 0) {
        result.error = QStringLiteral("扣款金额为0？？？");
        return result;
    }
    inTransaction(db, result, [&] {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select m.CustomID, coalesce(m.SaleMoney, 0), coalesce(m.DecMoney, 0), "
                           "coalesce(c.RemainMoney, 0), c.CustomId from S_SaleMaster m "
                           "left join S_CustomInfo c on c.CustomId = m.CustomID where m.SaleNo = ?"),
            {deduction.saleNo}, &result.error);
        if (!result.error.isEmpty())
            return false;
        if (!q.next())
            return fail(&result.error, kSaleGone);
        // The left join keeps the sale when its customer row is absent, so a null id here tells
        // that case from a missing sale.
        if (q.value(4).isNull())
            return fail(&result.error, kCustomerGone);
        const int customId = q.value(0).toInt();
        const double deducted = SSWR(q.value(2).toDouble());
        const double balance = SSWR(q.value(3).toDouble());
        // This is the due before the present deduction, and it goes into the log row as such.
        result.due = SSWR(q.value(1).toDouble() - deducted);
        q.finish();
        // With a balance of 50, taking 30 leaves 20 and taking 60 is refused below.
        result.remaining = SSWR(balance - amount);
        // The balance on file, never a window's copy, and never below zero.
        if (result.remaining < 0)
            return fail(&result.error, QStringLiteral("余额不够！"));
        // With 30 deducted so far, an amount of -30 passes and -40 is refused, so a return cannot
        // bring the deducted sum below zero.
        if (amount < -deducted) {
            return fail(&result.error,
                QStringLiteral("退回的金额不能超过该销售单已扣的%1元。").arg(QString::number(deducted, 'f', 2)));
        }
        // The log row has to be in before recomputeSale, which sums DecMoney from the log. A
        // deduction changes neither lines nor receipts, so the paid date is kept.
        return Db::exec(db,
                   QStringLiteral("insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, SALENO, USERNAME, REMARK, "
                                  "CHARGETYPE, CHARGEMONEY, SALEMONEY) values (?, 2, ?, ?, ?, ?, ?, ?, ?)"),
                   {DbDates::text(now), customId, deduction.saleNo, deduction.userName, deduction.remark,
                       QStringLiteral("扣款"), -amount, result.due},
                   &result.error)
            && updateOne(db,
                QStringLiteral("update S_CustomInfo set RemainMoney = sswr(coalesce(RemainMoney, 0) - ?) "
                               "where CustomId = ?"),
                {amount, customId}, kCustomerGone, &result.error)
            && recomputeSale(db, deduction.saleNo, PaidDate::Keep, now, &result.error);
    });
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Purchases

bool recomputePurchase(const QSqlDatabase& db, const QString& buyNo, const QDateTime& now, QString* error)
{
    if (!connected(db, error))
        return false;
    const QString gone = QStringLiteral("该入库单已经不存在。");
    // Split in two like the updates of recomputeSale: the second reads the totals that the first
    // has stored.
    if (!updateOne(db,
            QStringLiteral("update S_BuyMaster set "
                           "BuyMoney = (select sswr(coalesce(sum(BuySlaveMoney), 0)) from S_BuySlave where BuyNo = ?), "
                           "PAYMONEY = (select sswr(coalesce(sum(BUYPAYMONEY), 0)) from S_BUYPAYLIST where BUYNO = ?) "
                           "where BuyNo = ?"),
            {buyNo, buyNo, buyNo}, gone, error))
        return false;
    // The branches are tried in order. An overpaid purchase counts as paid, unlike a sale. A
    // purchase of 100 with payments of 60 and 40 takes the later payment's date. Without payments,
    // a total of 0 keeps StrDef2 as it is, and a total below 0 keeps a date already there or gets
    // `now`.
    return updateOne(db,
        QStringLiteral("update S_BuyMaster set NOTPAY = sswr(BuyMoney - PAYMONEY), StrDef2 = case "
                       "when sswr(BuyMoney - PAYMONEY) > 0 then null "
                       "when exists (select 1 from S_BUYPAYLIST p where p.BUYNO = S_BuyMaster.BuyNo) "
                       "then (select max(p.BUYPAYDATE) from S_BUYPAYLIST p where p.BUYNO = S_BuyMaster.BuyNo) "
                       "when sswr(BuyMoney) = 0 then StrDef2 "
                       "else coalesce(nullif(StrDef2, ''), ?) end "
                       "where BuyNo = ?"),
        {DbDates::text(now), buyNo}, gone, error);
}

// A negative quantity takes goods out again. Unlike moveStock, this leaves SaleAmount alone.
bool receiveStock(const QSqlDatabase& db, int goodsLibId, double quantity, QString* error)
{
    // Rounded to six decimals, as the sale side keeps it, so that taking in and out again leaves it exact.
    return updateOne(db,
        QStringLiteral("update S_GoodsLib set GoodsStock = round(coalesce(GoodsStock, 0) + ?, 6) where GoodsLibId = ?"),
        {quantity, goodsLibId}, QStringLiteral("该商品已经不存在。"), error);
}

namespace {

/** The lines of one goods item in one purchase. */
struct CostStep
{
    // Orders the steps and tells replayCosts where the change begins. The figures below are read
    // from the first line found for the step, as replayCosts writes the same ones to each of its
    // lines.
    qint64 key = 0; // its first line's id
    QList<qint64> lineIds;
    QList<BuyCost::Line> lines;
    QVariant stockBefore;
    QVariant costBefore;
    QVariant costAfter;
    QVariant rule;
    QVariant lastPriceBefore;
};

// Groups the item's lines into one step per purchase and appends them to `steps`, which both
// callers pass in empty. A step is created together with its first line, so taking the last of its
// lines is valid.
bool loadSteps(const QSqlDatabase& db, int goodsLibId, QList<CostStep>* steps, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select BuySlaveID, BuyNo, BuySlavePrice, BuySlaveAmount, StockBefore, CostBefore, CostAfter, "
                       "CostRule, CostStep, LastPriceBefore, TypedCost from S_BuySlave where GoodsLibId = ? "
                       "order by BuySlaveID"),
        {goodsLibId}, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    // Holds positions in the list and not pointers, because append may move the elements. With the
    // numbers in upper case, lines that spell one purchase number differently share a step.
    QHash<QString, int> byPurchase;
    while (q.next()) {
        const QString buyNo = q.value(1).toString().toUpper();
        int at = byPurchase.value(buyNo, -1);
        if (at < 0) {
            CostStep step;
            // The line that began the step, also after it was deleted; older files' lines: the first one.
            step.key = q.value(8).isNull() ? q.value(0).toLongLong() : q.value(8).toLongLong();
            step.stockBefore = q.value(4);
            step.costBefore = q.value(5);
            step.costAfter = q.value(6);
            step.rule = q.value(7);
            step.lastPriceBefore = q.value(9);
            at = int(steps->size());
            byPurchase.insert(buyNo, at);
            steps->append(step);
        }
        CostStep& step = (*steps)[at];
        step.lineIds << q.value(0).toLongLong();
        step.lines << BuyCost::Line {q.value(2).toDouble(), q.value(3).toDouble(), q.value(10)};
    }
    std::stable_sort(steps->begin(), steps->end(), [](const CostStep& a, const CostStep& b) { return a.key < b.key; });
    return true;
}

} // namespace

// Works a change to one purchase step through the item's later steps. Each keeps its rule and its
// lines, while its stock, the cost it found and the cost it left are worked out again; the last
// result goes to the goods item. No transaction is opened and some lines may be written before a
// failure, so the caller has to roll back.
bool replayCosts(const QSqlDatabase& db, int goodsLibId, const CostChange& change, bool* complete, QString* error)
{
    // Set at once, so that the early returns leave a defined answer.
    if (complete)
        *complete = change.headKnown;
    QString failure;
    QSqlQuery item = Db::query(
        db, QStringLiteral("select BuyNowPrice, IntDef1 from S_GoodsLib where GoodsLibId = ?"), {goodsLibId}, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    if (!item.next())
        return true; // a goods item deleted since keeps nothing to recompute
    const QVariant current = item.value(0);
    const int decimals = BuyCost::priceDecimals(item.value(1));
    item.finish();
    QList<CostStep> steps;
    if (!loadSteps(db, goodsLibId, &steps, error))
        return false;

    QSqlQuery write(db);
    if (!write.prepare(QStringLiteral("update S_BuySlave set StockBefore = ?, CostBefore = ?, CostAfter = ?, "
                                      "LastPriceBefore = ? where BuySlaveID = ?")))
        return fail(error, Db::errorText(db, write.lastError()));
    // What the step before gave the item, as stored and as recomputed.
    QVariant oldAfter = change.headDeleted ? change.headCostAfter : QVariant();
    QVariant newAfter = change.headDeleted ? change.headCostBefore : QVariant();
    // Says whether oldAfter and newAfter hold the result of the step before. At the start only a
    // deleted step can have one, and it comes from the caller.
    bool linked = change.headDeleted && change.headKnown;
    bool known = change.headKnown;
    bool any = false;
    // The last purchase price the changed step leaves to the step after it: a gone step leaves what it found.
    QVariant headLastNow = change.headDeleted ? change.headLastPriceBefore : QVariant();
    bool afterHead = true; // the next step to come is the one after the changed step
    for (const CostStep& step : std::as_const(steps)) {
        // Steps before the changed one keep their figures. The changed step starts from its own
        // stored costBefore.
        if (step.key < change.fromKey)
            continue;
        const bool head = !change.headDeleted && step.key == change.fromKey;
        if (head)
            headLastNow = step.lines.last().price;
        QVariant lastPriceBefore = step.lastPriceBefore;
        // The exchange makes the first later step the one candidate, whatever the remaining tests
        // say. Its stored price is replaced only if it equals headLastPrice; one that differs
        // stays.
        if (step.key > change.fromKey && std::exchange(afterHead, false) && (change.headKnown || !change.headDeleted)
            && !change.headLastPrice.isNull() && BuyCost::sameCost(step.lastPriceBefore, change.headLastPrice))
            lastPriceBefore = headLastNow;
        if (step.rule.isNull() || step.stockBefore.isNull()) {
            // A step of an older file: its figures are unknown, the chain stops here.
            known = false;
            // With the link cleared, the next step with known figures starts from its own stored
            // costBefore, and the chain runs on from there.
            oldAfter = newAfter = QVariant();
            linked = false;
            any = true;
            continue;
        }
        // The changed step keeps the stock it found, and later steps move by the shift: with a
        // shift of 2, a stock of 15 becomes 17.
        const double stock
            = BuyCost::roundTo(step.stockBefore.toDouble() + (step.key > change.fromKey ? change.shift : 0.0), 6);
        QVariant costBefore = step.costBefore;
        // The new cost is passed on only where the step had found the old one. If the step before
        // gave 10 and now gives 11, a stored 10 becomes 11, while a stored 12 stays.
        if (!head && linked && BuyCost::sameCost(step.costBefore, oldAfter))
            costBefore = newAfter;
        const int rule = step.rule.toInt();
        // A step that gives no cost any more (its typed lines gone) leaves the item the cost it found.
        const std::optional<double> cost = BuyCost::cost(rule, stock, costBefore, step.lines, decimals);
        const QVariant after = cost ? QVariant(*cost) : costBefore;
        const bool lastPriceMoved = lastPriceBefore.isNull() != step.lastPriceBefore.isNull()
            || lastPriceBefore.toDouble() != step.lastPriceBefore.toDouble();
        // The changed step is written even when its figures come out the same, so that each of its
        // lines carries them; other steps are written when something moved.
        if (head || stock != step.stockBefore.toDouble() || !BuyCost::sameCost(costBefore, step.costBefore)
            || !BuyCost::sameCost(after, step.costAfter) || lastPriceMoved) {
            for (const qint64 id : step.lineIds) {
                write.addBindValue(stock);
                write.addBindValue(costBefore);
                write.addBindValue(after);
                write.addBindValue(lastPriceBefore);
                write.addBindValue(id);
                if (!write.exec())
                    return fail(error, Db::errorText(db, write.lastError()));
            }
        }
        // Both results are kept, because the next step is compared with the stored one and given
        // the new one.
        oldAfter = step.costAfter;
        newAfter = after;
        linked = true;
        known = true;
        any = true;
    }
    // A later step with known figures sets `known` again after a gap, so the answer reflects the
    // last step walked, or headKnown if there was none.
    if (complete)
        *complete = known;
    // The item's cost follows the last step, unless it was set by hand since.
    if (!known || (!any && !change.headDeleted) || !BuyCost::sameCost(current, oldAfter)
        || (any && BuyCost::sameCost(current, newAfter) && current.isNull() == newAfter.isNull()))
        return true;
    // Reached only while the item's cost still matches what the last step had given. If the last
    // purchase raised it from 10 to 11 and was deleted, oldAfter is 11 and newAfter 10, so 11 goes
    // back to 10; a cost of 12 on the item would have stayed.
    return updateOne(db, QStringLiteral("update S_GoodsLib set BuyNowPrice = ? where GoodsLibId = ?"),
        {newAfter, goodsLibId}, QStringLiteral("该商品已经不存在。"), error);
}

QVariant purchaseLastPrice(const QSqlDatabase& db, int goodsLibId, QString* error)
{
    QList<CostStep> steps;
    if (!loadSteps(db, goodsLibId, &steps, error) || steps.isEmpty())
        return {};
    // The last step's last line.
    return steps.last().lines.last().price;
}

} // namespace ShopLedger
