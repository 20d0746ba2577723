/*
 * Writes a drafted sale with its effects on stock, points, receipts and customer as one
 * transaction. The limits are checked before anything is written; then the sale number is issued,
 * because the lines, the master row and the receipt carry it. The totals are recomputed once those
 * rows exist. A failing step returns its error before the commit.
 */
#include "shop/logic/SaleSave.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/LedgerLimit.h"
#include "shop/logic/SaleNumbers.h"
#include "shop/logic/ShopLedger.h"

#include <cmath>

namespace SaleSave {

// Halves are rounded away from zero, so negative quantities and amounts mirror positive ones:
// 2.34567 gives 2.3457 and -2.34567 gives -2.3457.
double fourDecimals(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

Result save(const QSqlDatabase& db, const SaleDraft& draft, const QDateTime& now)
{
    Result result;
    QList<LedgerLimit::Line> limited;
    for (const SaleLine& line : draft.lines)
        limited << LedgerLimit::Line {line.quantity, line.price, line.money};
    result.error = LedgerLimit::linesRefusal(limited, QStringLiteral("销售金额"), QStringLiteral("销售单的总金额"));
    if (!result.error.isEmpty())
        return result;
    // The receipt statement below calls sswr inside SQL, so the function must be registered on
    // this connection first.
    if (!registerMoneyFunctions(db)) {
        result.error = QStringLiteral("数据库未连接。");
        return result;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return result;
    }
    // Issued inside the transaction, so the logged serial and the sale that uses it are committed
    // together.
    const QString saleNo = SaleNumbers::issue(db, now.date(), &result.error);
    if (saleNo.isEmpty())
        return result;

    double points = 0;
    bool takenBack = false;
    for (const SaleLine& line : draft.lines) {
        points += line.points;
        // One negative quantity is enough to mark the sale as taking goods back, whatever its
        // other lines hold. The same signed quantity goes to moveStock.
        takenBack = takenBack || line.quantity < 0;
        if (!Db::exec(db,
                QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                               "SaleSlavePoint, SaleSlaveMoney, SaleSlaveRemark, StrDef1, srefDef1, SaleSlaveDisCount) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {saleNo, line.goodsLibId, line.quantity, fourDecimals(line.price), fourDecimals(line.points),
                    fourDecimals(line.money), line.remark, line.size, line.cost, line.discount},
                &result.error)
            || !ShopLedger::moveStock(db, line.goodsLibId, line.quantity, now.date(), &result.error))
            return result;
    }
    // The accumulated points get the sum only when it is above 0 or the sale takes goods back; the sale keeps what
    // they got, so that a delete takes back exactly that.
    const double totalPoints = SSWR(points) > 0 || takenBack ? SSWR(points) : 0.0;
    // Both the plain sum and the part that counts are passed on. A sum of -5 counts as 0 if no
    // line takes goods back, and as -5 if one does.
    if (!ShopLedger::addPoints(db, draft.customId, SSWR(points), totalPoints, &result.error))
        return result;

    // The last seven columns start at 0. SaleMoney is read back further down, after recomputeSale
    // has run. IncPoint stores the points that counted, not the plain sum.
    if (!Db::exec(db,
            QStringLiteral(
                "insert into S_SaleMaster (SaleNo, SaleDate, CustomID, HowPay, HowSend, SendDate, "
                "SaleRemark, StrDef1, StrDef2, StrDef3, StrDef4, invoiceDate, CONTRACTNO, mintDef2, "
                "IncPoint, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, mrefDef1, mrefDef2, mintDef1, DecMoney) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0)"),
            {saleNo, DbDates::bind(draft.saleDate), draft.customId, draft.howPay, draft.howSend,
                DbDates::bind(draft.sendDate), draft.remark, draft.priceFormat, draft.salesperson, draft.cardKind,
                draft.operatorName, DbDates::bind(draft.invoiceDate), draft.contractNo, draft.priceType, totalPoints},
            &result.error))
        return result;
    // Paid at once: one receipt of the whole total, at the moment of saving.
    if (draft.sendDate.isValid()
        && !Db::exec(db,
            QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) "
                           "select ?, ?, sswr(coalesce(sum(SaleSlaveMoney), 0)) from S_SaleSlave where SaleNo = ?"),
            {saleNo, DbDates::text(now), saleNo}, &result.error))
        return result;
    // Has to follow the inserts of lines, master row and receipt, since it works on the sale as
    // stored.
    if (!ShopLedger::recomputeSale(db, saleNo, ShopLedger::PaidDate::Keep, now, &result.error))
        return result;

    // The customer: his price type follows the sale's, his sale dates follow his sales.
    QString failure;
    QSqlQuery customer = Db::query(db,
        QStringLiteral("update S_CustomInfo set MyInt1 = ? where CustomId = ?"), {draft.priceType, draft.customId},
        &failure);
    if (!failure.isEmpty()) {
        result.error = failure;
        return result;
    }
    // The update doubles as the test that the customer still exists. If no row was hit, the
    // function returns before the commit and the sale is not saved.
    if (customer.numRowsAffected() != 1) {
        result.error = QStringLiteral("该客户资料已经不存在。");
        return result;
    }
    // Runs after the master row is in place, so that the new sale counts towards the customer's
    // dates.
    if (!ShopLedger::refreshSaleDates(db, draft.customId, &result.error))
        return result;

    // Read back from the stored row instead of summed from the draft, so the caller gets the
    // figure that is on file.
    const QVariant total
        = Db::scalar(db, QStringLiteral("select SaleMoney from S_SaleMaster where SaleNo = ?"), {saleNo}, &result.error);
    if (!result.error.isEmpty())
        return result;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    // Set only after the commit succeeded; until then no sale number or total is reported to the
    // caller.
    result.ok = true;
    result.saleNo = saleNo;
    result.saleMoney = total.toDouble();
    return result;
}

} // namespace SaleSave
