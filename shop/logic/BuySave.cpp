/*
 * Stores a whole purchase in one transaction. After the limit check it claims the number, checks
 * the provider, writes the lines item by item with their stock and prices, then adds the master
 * row and, if paid, the payment. recomputePurchase then runs over these rows, and the total is
 * read back for the caller. Every failure returns before the commit with a text in result.error,
 * and result.ok is set only once the commit has succeeded.
 */
#include "shop/logic/BuySave.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/BuyNumbers.h"
#include "shop/logic/LedgerLimit.h"
#include "shop/logic/ShopLedger.h"

#include <QMap>
#include <QSqlQuery>

namespace BuySave {

namespace {

/** The lines of one goods item in the purchase, in grid order. */
struct ItemLines
{
    // Runs parallel to `lines`: positions[k] is the index in the draft of the line behind
    // lines[k].
    QList<int> positions;
    QList<BuyCost::Line> lines;
    // The sum over the item's lines, received into stock in one go.
    double quantity = 0;
};

} // namespace

Result save(const QSqlDatabase& db, const BuyDraft& draft, const QDateTime& now)
{
    Result result;
    QList<LedgerLimit::Line> limited;
    for (const BuyLine& line : draft.lines)
        limited << LedgerLimit::Line {line.quantity, line.price, line.money};
    result.error = LedgerLimit::linesRefusal(limited, QStringLiteral("入库金额"), QStringLiteral("入库单的总金额"));
    if (!result.error.isEmpty())
        return result;
    // The payment insert further down calls sswr inside its SQL, so the functions must be known to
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
    // May differ from draft.buyNo if that serial was taken meanwhile. From here on only this
    // number may be written.
    const QString buyNo = BuyNumbers::claim(db, draft.buyNo, now.date(), &result.error);
    if (buyNo.isEmpty())
        return result;
    if (Db::scalar(db, QStringLiteral("select count(*) from S_GoodsProvider where GProviderID = ?"), {draft.providerId},
            &result.error)
            .toInt()
        != 1) {
        // A failed query also gives a count other than 1, so its own text is kept and the missing
        // provider is reported only when there is none.
        if (result.error.isEmpty())
            result.error = QStringLiteral("该供应商已经不存在。");
        return result;
    }

    // The goods items in the order of their first line.
    QList<int> order;
    // The map sorts by id, which is why `order` is kept beside it. Lines of items 9, 4, 9 give the
    // order 9, 4, with positions 0 and 2 for item 9.
    QMap<int, ItemLines> items;
    for (int i = 0; i < draft.lines.size(); ++i) {
        const BuyLine& l = draft.lines[i];
        if (!items.contains(l.goodsLibId))
            order << l.goodsLibId;
        ItemLines& item = items[l.goodsLibId];
        item.positions << i;
        // A cost that the rule worked out in the grid is not passed on as typed, so the rule
        // decides again on the figures read below.
        const bool typed = draft.costRule == BuyCost::Manual || l.costTyped;
        item.lines << BuyCost::Line {l.price, l.quantity, typed ? l.cost : QVariant()};
        item.quantity += l.quantity;
    }

    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral(
            "insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney, BuySlaveRemark, "
            "CostStep, StockBefore, CostBefore, CostAfter, LastPriceBefore, CostRule, TypedCost) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        result.error = Db::errorText(db, insert.lastError());
        return result;
    }
    // Each item's lines go in as one cost step, in the order of the item's first line.
    for (const int goodsLibId : std::as_const(order)) {
        ItemLines& item = items[goodsLibId];
        QSqlQuery goods = Db::query(db,
            QStringLiteral("select GoodsStock, BuyNowPrice, LastPrice, IntDef1, GoodsName from S_GoodsLib "
                           "where GoodsLibId = ?"),
            {goodsLibId}, &result.error);
        if (!result.error.isEmpty())
            return result;
        if (!goods.next()) {
            result.error = QStringLiteral("入库商品已经不存在，请重新选择。");
            return result;
        }
        // Read afresh, since stock and cost may have changed after the line was filled. They are
        // also the "before" values stored with each line, so they must be read before the item is
        // updated.
        const double stock = goods.value(0).toDouble();
        const QVariant costBefore = goods.value(1);
        const QVariant lastPriceBefore = goods.value(2);
        const int decimals = BuyCost::priceDecimals(goods.value(3));
        const QString name = goods.value(4).toString();
        // Ends the read of this goods row before it is updated below; the values needed were
        // copied out above.
        goods.finish();
        std::optional<double> cost = BuyCost::cost(draft.costRule, stock, costBefore, item.lines, decimals);
        if (!cost) {
            // The rule finds no cost now (the item lost its cost since the line was made): the costs shown count,
            // as typed for their lines.
            for (int k = 0; k < item.positions.size(); ++k)
                item.lines[k].typedCost = draft.lines[item.positions[k]].cost;
            // The second try has those costs in place. If it gives nothing either, the purchase is
            // refused with the item's name.
            cost = BuyCost::cost(draft.costRule, stock, costBefore, item.lines, decimals);
        }
        if (!cost) {
            result.error = QStringLiteral("商品“%1”没有成本单价。").arg(name);
            return result;
        }
        QVariant stepKey; // the id of the item's first line
        for (int k = 0; k < item.positions.size(); ++k) {
            const BuyLine& l = draft.lines[item.positions[k]];
            // Bound by position, so this list must match the 13 columns of the insert. Stock and
            // cost before are the same for all lines of an item, because they go in as one step.
            for (const QVariant& v : QVariantList {buyNo, goodsLibId, l.quantity, l.price, SSWR(l.money), l.remark,
                     stepKey, stock, costBefore, *cost, lastPriceBefore, draft.costRule, item.lines[k].typedCost})
                insert.addBindValue(v);
            if (!insert.exec()) {
                result.error = Db::errorText(db, insert.lastError());
                return result;
            }
            // The first line goes in with a null CostStep, as its id is unknown until then, and is
            // then pointed at itself. If it gets id 41, the item's later lines are inserted with
            // 41 directly.
            if (stepKey.isNull()) {
                stepKey = insert.lastInsertId();
                if (!Db::exec(db, QStringLiteral("update S_BuySlave set CostStep = BuySlaveID where BuySlaveID = ?"),
                        {stepKey}, &result.error))
                    return result;
            }
        }
        // Done once per item, after its lines are in. The last line sets the new LastPrice: prices
        // of 10 and then 12 leave 12.
        if (!ShopLedger::receiveStock(db, goodsLibId, item.quantity, &result.error)
            || !Db::exec(db,
                QStringLiteral("update S_GoodsLib set LastPrice = ?, BuyNowPrice = ? where GoodsLibId = ?"),
                {item.lines.last().price, *cost, goodsLibId}, &result.error))
            return result;
    }

    const QString paidText = draft.paidDate.isValid() ? DbDates::text(draft.paidDate) : QString();
    // The three money columns start at 0 and are left to recomputePurchase. An unpaid purchase
    // stores null as its paid date.
    if (!Db::exec(db,
            QStringLiteral("insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, BuySubject, BuyRemark, "
                           "StrDef1, StrDef2, StrDef3, NOTPAY, PAYMONEY) values (?, ?, 0, ?, ?, ?, ?, ?, ?, 0, 0)"),
            {buyNo, DbDates::bind(draft.buyDate), draft.providerId, draft.subject, draft.remark, draft.priceFormat,
                paidText.isEmpty() ? QVariant() : QVariant(paidText), draft.operatorName},
            &result.error))
        return result;
    // Paid at once: one payment of the whole total, on the paid date, by the operator. Payments are positive: a
    // total of 0 or less (goods taken back) is paid without one.
    if (draft.paidDate.isValid()
        && !Db::exec(db,
            QStringLiteral("insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYDEF1) "
                           "select ?, ?, t.total, ? from (select sswr(coalesce(sum(BuySlaveMoney), 0)) as total "
                           "from S_BuySlave where BuyNo = ?) t where t.total > 0"),
            {buyNo, paidText, draft.operatorName, buyNo}, &result.error))
        return result;
    // Must follow the lines, the master row and the payment, so that it finds all of them.
    if (!ShopLedger::recomputePurchase(db, buyNo, now, &result.error))
        return result;
    // Read before the commit, so a failure here still abandons the whole save.
    const QVariant total
        = Db::scalar(db, QStringLiteral("select BuyMoney from S_BuyMaster where BuyNo = ?"), {buyNo}, &result.error);
    if (!result.error.isEmpty())
        return result;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    result.ok = true;
    result.buyNo = buyNo;
    result.buyMoney = total.toDouble();
    return result;
}

} // namespace BuySave
