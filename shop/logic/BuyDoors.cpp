/*
 * Adds, changes and deletes the lines and payments of stored purchases, changes their master
 * fields, and answers the questions put before such a change. Each writing function hands its
 * steps to inTransaction as a lambda, so a false answer from one step undoes those before it. A
 * line change first reads the item's cost step and last purchase price, then writes the row, moves
 * the stock, replays the costs from that step on and lets the last price follow. That order is
 * needed because the old figures cannot be read once the rows have changed. The checks and
 * previews write nothing and leave the decision to their caller.
 */
#include "shop/logic/BuyDoors.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/LedgerLimit.h"

#include <QSqlQuery>

#include <functional>

namespace BuyDoors {

namespace {

const QString kPurchaseGone = QStringLiteral("该入库单已经不存在。");
const QString kLineGone = QStringLiteral("该入库明细已经不存在。");
const QString kGoodsGone = QStringLiteral("该商品已经不存在。");

// The answer is false in every case, so a step can report its reason and stop in one return
// statement. With a null `error` the text is dropped and the false answer remains.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Runs an update that must change exactly one row.
bool updateOne(
    const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& gone, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db, sql, values, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    // A statement that ran without error but matched no row means the row was deleted meanwhile,
    // so the caller's `gone` text is given instead of a database message.
    return q.numRowsAffected() == 1 || fail(error, gone);
}

// A door's writes in a transaction of its own: committed when `writes` answers true, else rolled back.
template<class R> void inTransaction(const QSqlDatabase& db, R& result, const std::function<bool()>& writes)
{
    // Registered before the transaction opens, so a connection that cannot take the functions ends
    // the door before a row is touched.
    if (!registerMoneyFunctions(db)) {
        result.error = QStringLiteral("数据库未连接。");
        return;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return;
    }
    // A false answer leaves `result.ok` false and skips the commit. The lambda must have put its
    // reason into `result.error` by then, since nothing is added here.
    if (!writes())
        return;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return;
    }
    // Set only after the commit succeeded. Values a lambda hands out earlier, such as a new id,
    // therefore count only when `ok` is true.
    result.ok = true;
}

/** The figures of one cost step as its first line keeps them. */
struct Step
{
    qint64 key = 0; // 0: the item has no line in the purchase
    QVariant stockBefore;
    QVariant costBefore;
    QVariant costAfter;
    QVariant lastPriceBefore;
    QVariant rule;
    QList<BuyCost::Line> lines;
    QList<qint64> lineIds;
};

// The first line by id supplies the figures kept for the step, and each line adds its price,
// quantity and typed cost. `lines` and `lineIds` grow together, so one index serves both. An item
// without lines is no failure: the answer is true and `key` stays 0.
bool readStep(const QSqlDatabase& db, const QString& buyNo, int goodsLibId, Step* step, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select BuySlaveID, StockBefore, CostBefore, CostAfter, LastPriceBefore, CostRule, "
                       "BuySlavePrice, BuySlaveAmount, CostStep, TypedCost from S_BuySlave where BuyNo = ? and "
                       "GoodsLibId = ? order by BuySlaveID"),
        {buyNo, goodsLibId}, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    *step = {};
    while (q.next()) {
        // A key of 0 doubles as the test for the first row, so later rows cannot overwrite the
        // step's figures.
        if (step->key == 0) {
            step->key = q.value(8).isNull() ? q.value(0).toLongLong() : q.value(8).toLongLong();
            step->stockBefore = q.value(1);
            step->costBefore = q.value(2);
            step->costAfter = q.value(3);
            step->lastPriceBefore = q.value(4);
            step->rule = q.value(5);
        }
        step->lineIds << q.value(0).toLongLong();
        step->lines << BuyCost::Line {q.value(6).toDouble(), q.value(7).toDouble(), q.value(9)};
    }
    return true;
}

struct Goods
{
    double stock = 0;
    QVariant cost;
    QVariant lastPrice;
    int decimals = 2;
    QString name;
};

// Unlike readStep, finding no row is a failure here, because a stock or cost change needs the
// goods row to exist.
bool readGoods(const QSqlDatabase& db, int goodsLibId, Goods* goods, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select GoodsStock, BuyNowPrice, LastPrice, IntDef1, GoodsName from S_GoodsLib "
                       "where GoodsLibId = ?"),
        {goodsLibId}, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    if (!q.next())
        return fail(error, kGoodsGone);
    goods->stock = q.value(0).toDouble();
    goods->cost = q.value(1);
    goods->lastPrice = q.value(2);
    goods->decimals = BuyCost::priceDecimals(q.value(3));
    goods->name = q.value(4).toString();
    return true;
}

// The item's last purchase price follows its purchases when the purchase that set it changed: to the price of its
// last line now, or, with none left, to what it was before the removed step. A price set by hand since stays, and
// so does the price when the removed step came from an older file, which kept no price before it.
bool followLastPrice(const QSqlDatabase& db, int goodsLibId, const QVariant& before, const QVariant& removedBefore,
    bool removedKnown, QString* error)
{
    // Read after the rows were changed, while `before` was read by the caller ahead of them. The
    // check below tells a null price from a failed query by the error text, so `error` must be
    // empty on entry.
    const QVariant after = ShopLedger::purchaseLastPrice(db, goodsLibId, error);
    if (error && !error->isEmpty())
        return false;
    // No purchase price is left. Without one before there is nothing to take back, and without a
    // known earlier price there is nothing to go back to.
    if (after.isNull() && (before.isNull() || !removedKnown))
        return true;
    if (!after.isNull() && !before.isNull() && after.toDouble() == before.toDouble())
        return true;
    // The current price shows whether it still comes from the purchases. With 5 before and 4 now,
    // a current price of 5 becomes 4, but a current price of 6 was set by other means and stays.
    // When there was no purchase price before, this test is skipped and the new one is written.
    const QVariant current
        = Db::scalar(db, QStringLiteral("select LastPrice from S_GoodsLib where GoodsLibId = ?"), {goodsLibId}, error);
    if (error && !error->isEmpty())
        return false;
    if (!before.isNull() && !BuyCost::sameCost(current, before))
        return true;
    // `removedBefore` may itself be null, which puts the item back to having no last price.
    return Db::exec(db, QStringLiteral("update S_GoodsLib set LastPrice = ? where GoodsLibId = ?"),
        {after.isNull() ? removedBefore : after, goodsLibId}, error);
}

bool widenFormat(const QSqlDatabase& db, const QString& buyNo, const QString& format, QString* error)
{
    // The stored format is replaced only by a longer one: "0.000" takes the place of "0.00", but
    // not the reverse, so prices entered with more decimals keep them on display. An empty format
    // succeeds without a query, and a purchase whose format is long enough already is no failure
    // either.
    return format.isEmpty()
        || Db::exec(db,
            QStringLiteral("update S_BuyMaster set StrDef1 = ? where BuyNo = ? and length(coalesce(StrDef1, '')) < "
                           "length(?)"),
            {format, buyNo, format}, error);
}

void noteKept(Result& result, bool complete, const QString& name)
{
    // One door can touch several goods, and the check for the name keeps it from being listed
    // twice.
    if (!complete && !result.costsKept.contains(name))
        result.costsKept << name;
}

} // namespace

QString lineRefusal(const QSqlDatabase& db, const Line& line, QString* error)
{
    const double money = SSWR(line.price * line.quantity);
    // The checks are ordered, and the first one with a text wins: quantity, price, typed cost,
    // then the amount. A line without a typed cost is checked with 0.
    for (const QString& why : {LedgerLimit::refusal(QStringLiteral("入库数量"), line.quantity),
             LedgerLimit::refusal(QStringLiteral("入库单价"), line.price),
             LedgerLimit::refusal(QStringLiteral("成本单价"), line.cost.toDouble()),
             LedgerLimit::resultRefusal(QStringLiteral("这一行的入库金额"), money)}) {
        if (!why.isEmpty())
            return why;
    }
    // A stored line is looked up for its purchase, and `buyNo` counts only when no such line is
    // found. The line's stored amount is left out of the sum so that it is not counted twice: with
    // lines of 100 and 50, changing the 50 to 80 checks 180, not 230. A failed query yields 0
    // here, so callers must also look at `error`.
    const double others = Db::scalar(db,
        QStringLiteral("select coalesce(sum(BuySlaveMoney), 0) from S_BuySlave "
                       "where BuyNo = coalesce((select BuyNo from S_BuySlave where BuySlaveID = ?), ?) "
                       "and BuySlaveID <> ?"),
        {line.buySlaveId, line.buyNo, line.buySlaveId}, error)
                              .toDouble();
    return LedgerLimit::resultRefusal(QStringLiteral("该入库单的总金额"), SSWR(others + money));
}

Result saveLine(const QSqlDatabase& db, const Line& line, const QDateTime& now, int* lineId)
{
    Result result;
    inTransaction(db, result, [&] {
        if (const QString beyond = lineRefusal(db, line, &result.error); !beyond.isEmpty())
            return fail(&result.error, beyond);
        // lineRefusal answers with an empty text on a database error too, so the error has to be
        // tested separately before anything is written.
        if (!result.error.isEmpty())
            return false;
        QString buyNo = line.buyNo;
        int goodsLibId = line.goodsLibId;
        double oldQuantity = 0;
        if (line.buySlaveId > 0) {
            QSqlQuery old = Db::query(db,
                QStringLiteral("select BuyNo, GoodsLibId, BuySlaveAmount from S_BuySlave where BuySlaveID = ?"),
                {line.buySlaveId}, &result.error);
            if (!result.error.isEmpty())
                return false;
            if (!old.next())
                return fail(&result.error, kLineGone);
            // For a stored line its own purchase and item are used and those in `line` are
            // ignored. Otherwise the stock of one item could be moved by the quantity of another.
            buyNo = old.value(0).toString();
            goodsLibId = old.value(1).toInt();
            oldQuantity = old.value(2).toDouble();
        } else if (Db::scalar(
                       db, QStringLiteral("select count(*) from S_BuyMaster where BuyNo = ?"), {buyNo}, &result.error)
                       .toInt()
            != 1) {
            // A failed query also ends up here, and its own message takes precedence over the text
            // for a purchase that is gone.
            return fail(&result.error, result.error.isEmpty() ? kPurchaseGone : result.error);
        }
        Goods goods;
        if (!readGoods(db, goodsLibId, &goods, &result.error))
            return false;
        // This price and the step below must be read before the line is written. followLastPrice
        // compares against the old price, and the cost replay needs the step as it was.
        const QVariant lastBefore = ShopLedger::purchaseLastPrice(db, goodsLibId, &result.error);
        Step step;
        if (!result.error.isEmpty() || !readStep(db, buyNo, goodsLibId, &step, &result.error))
            return false;
        const double money = SSWR(line.price * line.quantity);
        int id = line.buySlaveId;
        if (id > 0) {
            // A cost typed in the editor becomes the line's own; without one the line keeps what it had.
            if (!updateOne(db,
                    QStringLiteral("update S_BuySlave set BuySlaveAmount = ?, BuySlavePrice = ?, BuySlaveMoney = ?, "
                                   "BuySlaveRemark = ?, StrDef1 = ?, TypedCost = coalesce(?, TypedCost) "
                                   "where BuySlaveID = ?"),
                    {line.quantity, line.price, money, line.remark, line.size, line.cost, id}, kLineGone,
                    &result.error))
                return false;
        } else {
            // A line of an item the purchase has already joins its cost step; else it starts one now.
            const bool joins = step.key > 0;
            // A joining line copies the step's figures from before the purchase, not today's. If
            // the stock was 10 and the first line brought 5, a second line of the item stores
            // StockBefore 10 and not 15, so all lines of the step agree whichever is read first.
            QSqlQuery insert = Db::query(db,
                QStringLiteral(
                    "insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, "
                    "BuySlaveMoney, BuySlaveRemark, StrDef1, CostStep, StockBefore, CostBefore, CostAfter, "
                    "LastPriceBefore, CostRule, TypedCost) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {buyNo, goodsLibId, line.quantity, line.price, money, line.remark, line.size,
                    joins ? QVariant(step.key) : QVariant(), joins ? step.stockBefore : QVariant(goods.stock),
                    joins ? step.costBefore : goods.cost, joins ? step.costAfter : goods.cost,
                    joins ? step.lastPriceBefore : goods.lastPrice, joins ? step.rule : QVariant(line.costRule),
                    line.cost},
                &result.error);
            if (!result.error.isEmpty())
                return false;
            id = insert.lastInsertId().toInt();
            if (!joins) {
                step.key = id;
                // A new step is named after its first line, whose id exists only after the insert,
                // so the key is written by a second statement.
                if (!Db::exec(db, QStringLiteral("update S_BuySlave set CostStep = BuySlaveID where BuySlaveID = ?"),
                        {id}, &result.error))
                    return false;
            }
        }
        // Only the difference goes into stock: a new line of 5 moves 5, and a stored line changed
        // from 8 to 5 moves -3.
        const double moved = line.quantity - oldQuantity;
        ShopLedger::CostChange change;
        change.fromKey = step.key;
        change.shift = moved;
        // `step` was read before the write, so this is the price the step's last line had until
        // now, and null for a step that starts with this line.
        change.headLastPrice = step.lines.isEmpty() ? QVariant() : QVariant(step.lines.last().price);
        bool complete = true;
        // The steps run in this order and stop at the first failure, which rolls back the line as
        // well. An incomplete replay is not a failure: it clears `complete`, the save goes on, and
        // the item is named in `costsKept`.
        if (!ShopLedger::receiveStock(db, goodsLibId, moved, &result.error)
            || !ShopLedger::replayCosts(db, goodsLibId, change, &complete, &result.error)
            || !followLastPrice(db, goodsLibId, lastBefore, {}, true, &result.error)
            || !widenFormat(db, buyNo, line.priceFormat, &result.error)
            || !ShopLedger::recomputePurchase(db, buyNo, now, &result.error))
            return false;
        noteKept(result, complete, goods.name);
        if (lineId)
            *lineId = id;
        return true;
    });
    return result;
}

namespace {

// Takes the item's lines of a purchase (one line, or all with `buySlaveId` 0) out of stock and out of its cost
// steps, after they were deleted; `step` holds the step as it was before.
bool afterLinesGone(const QSqlDatabase& db, const QString& buyNo, int goodsLibId, const Step& step, double quantity,
    const QVariant& lastBefore, Result& result)
{
    // Read again after the deletion, to learn whether the step still has a line. `step` keeps the
    // old figures, which can no longer be taken from the table if its last line went.
    Step remaining;
    if (!readStep(db, buyNo, goodsLibId, &remaining, &result.error))
        return false;
    ShopLedger::CostChange change;
    change.fromKey = step.key;
    change.shift = -quantity;
    // With lines left, the step stays and is worked out again. Without them the replay has to go
    // on from the figures that stood before it, which the following fields carry.
    change.headDeleted = remaining.key == 0;
    change.headCostBefore = step.costBefore;
    change.headCostAfter = step.costAfter;
    // A step without a stored rule counts as unknown. followLastPrice gets the same flag and then
    // leaves the last price alone if no purchase of the item remains.
    change.headKnown = !step.rule.isNull();
    change.headLastPrice = step.lines.isEmpty() ? QVariant() : QVariant(step.lines.last().price);
    change.headLastPriceBefore = step.lastPriceBefore;
    bool complete = true;
    if (!ShopLedger::receiveStock(db, goodsLibId, -quantity, &result.error)
        || !ShopLedger::replayCosts(db, goodsLibId, change, &complete, &result.error)
        || !followLastPrice(db, goodsLibId, lastBefore, step.lastPriceBefore, change.headKnown, &result.error))
        return false;
    Goods goods;
    // The goods row is needed only for the name in the notice. A failed read drops the notice and
    // does not undo the deletion.
    if (!complete && readGoods(db, goodsLibId, &goods, nullptr))
        noteKept(result, false, goods.name);
    return true;
}

} // namespace

Result deleteLine(const QSqlDatabase& db, int buySlaveId, const QDateTime& now)
{
    Result result;
    inTransaction(db, result, [&] {
        QSqlQuery line = Db::query(db,
            QStringLiteral("select BuyNo, GoodsLibId, BuySlaveAmount from S_BuySlave where BuySlaveID = ?"),
            {buySlaveId}, &result.error);
        if (!result.error.isEmpty())
            return false;
        if (!line.next())
            return fail(&result.error, kLineGone);
        const QString buyNo = line.value(0).toString();
        const int goodsLibId = line.value(1).toInt();
        const double quantity = line.value(2).toDouble();
        // Ends the select before the same rows are written. The three values needed from it are
        // already copied.
        line.finish();
        Step step;
        const QVariant lastBefore = ShopLedger::purchaseLastPrice(db, goodsLibId, &result.error);
        // The chain depends on its order: the step is read while the line still exists, then the
        // line is deleted, then stock and costs follow. The totals come last. Deleting the last
        // line leaves the purchase itself in place.
        return result.error.isEmpty() && readStep(db, buyNo, goodsLibId, &step, &result.error)
            && updateOne(db, QStringLiteral("delete from S_BuySlave where BuySlaveID = ?"), {buySlaveId}, kLineGone,
                &result.error)
            && afterLinesGone(db, buyNo, goodsLibId, step, quantity, lastBefore, result)
            && ShopLedger::recomputePurchase(db, buyNo, now, &result.error);
    });
    return result;
}

Result deletePurchase(const QSqlDatabase& db, const QString& buyNo, const QDateTime& now)
{
    // No totals are recomputed here, since the purchase they belong to is deleted.
    Q_UNUSED(now);
    Result result;
    inTransaction(db, result, [&] {
        // Each goods item of the purchase with its quantity, in the order of their first lines.
        QList<QPair<int, double>> items;
        {
            // Lines of the same item are summed, so its step is taken out once: quantities 2 and 3
            // become one entry of 5. The block ends the query before the writes begin.
            QSqlQuery q = Db::query(db,
                QStringLiteral("select GoodsLibId, sum(BuySlaveAmount), min(BuySlaveID) as first from S_BuySlave "
                               "where BuyNo = ? group by GoodsLibId order by first"),
                {buyNo}, &result.error);
            if (!result.error.isEmpty())
                return false;
            while (q.next())
                items.append({q.value(0).toInt(), q.value(1).toDouble()});
        }
        // Both lists run parallel to `items` and are filled for all goods before the first
        // deletion, because afterLinesGone needs the old figures of each.
        QList<Step> steps;
        QVariantList lastBefore;
        for (const auto& [goodsLibId, quantity] : std::as_const(items)) {
            Step step;
            if (!readStep(db, buyNo, goodsLibId, &step, &result.error))
                return false;
            steps << step;
            lastBefore << ShopLedger::purchaseLastPrice(db, goodsLibId, &result.error);
            if (!result.error.isEmpty())
                return false;
        }
        // The purchase row must exist and goes first, so a second deletion stops here. Payments
        // and lines may be absent, which is why their statements do not check the number of rows.
        if (!updateOne(
                db, QStringLiteral("delete from S_BuyMaster where BuyNo = ?"), {buyNo}, kPurchaseGone, &result.error)
            || !Db::exec(db, QStringLiteral("delete from S_BUYPAYLIST where BUYNO = ?"), {buyNo}, &result.error)
            || !Db::exec(db, QStringLiteral("delete from S_BuySlave where BuyNo = ?"), {buyNo}, &result.error))
            return false;
        // Runs after all lines of the purchase are deleted, so each item's step is found empty and
        // is treated as removed as a whole.
        for (int i = 0; i < items.size(); ++i) {
            if (!afterLinesGone(db, buyNo, items[i].first, steps[i], items[i].second, lastBefore[i], result))
                return false;
        }
        return true;
    });
    return result;
}

QList<StockShortfall> shortfalls(const QSqlDatabase& db, const QString& buyNo, int buySlaveId, QString* error)
{
    QList<StockShortfall> out;
    // A whole purchase is summed by item, because single lines can hide a shortfall: two lines of
    // 3 against a stock of 5 each leave 2, but together they leave -1. Rounding to 6 places keeps
    // floating-point residue, such as 0.3 less 0.30000000000000004, from counting as below 0.
    const QString sql = buySlaveId > 0
        ? QStringLiteral("select g.GoodsName, round(coalesce(g.GoodsStock, 0) - l.BuySlaveAmount, 6) from S_BuySlave l "
                         "join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId where l.BuySlaveID = ?")
        : QStringLiteral("select g.GoodsName, round(coalesce(g.GoodsStock, 0) - t.quantity, 6) from "
                         "(select GoodsLibId, sum(BuySlaveAmount) as quantity from S_BuySlave where BuyNo = ? "
                         "group by GoodsLibId) t join S_GoodsLib g on g.GoodsLibId = t.GoodsLibId");
    QSqlQuery q = Db::query(db, sql, {buySlaveId > 0 ? QVariant(buySlaveId) : QVariant(buyNo)}, error);
    while (q.next()) {
        if (q.value(1).toDouble() < 0)
            out.append({q.value(0).toString(), q.value(1).toDouble()});
    }
    return out;
}

std::optional<StockShortfall> lineShortfall(const QSqlDatabase& db, const Line& line, QString* error)
{
    // The left join serves both cases: a stored line brings its own item and old quantity, while a
    // new one matches nothing and falls back to `goodsLibId` and 0.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select g.GoodsName, coalesce(g.GoodsStock, 0), coalesce(l.BuySlaveAmount, 0) "
                       "from S_GoodsLib g left join S_BuySlave l on l.BuySlaveID = ? "
                       "where g.GoodsLibId = coalesce(l.GoodsLibId, ?)"),
        {line.buySlaveId, line.goodsLibId}, error);
    if (!q.next())
        return std::nullopt;
    // With a stock of 2, changing a line from 10 to 7 moves -3 and is reported with -1. A stock of
    // -4 raised to -3 is not, since the change improves it.
    const double moved = line.quantity - q.value(2).toDouble();
    const double after = BuyCost::roundTo(q.value(1).toDouble() + moved, 6);
    // Asked only when this change lowers the stock.
    if (after >= 0 || moved >= 0)
        return std::nullopt;
    return StockShortfall {q.value(0).toString(), after};
}

std::optional<Overpaid> lineOverpays(const QSqlDatabase& db, const Line& line, QString* error)
{
    // The first sum leaves out the stored version of the line and the second holds the total as it
    // is now. Payments are summed in a subquery, because joining them would count each once per
    // line. The left join keeps a purchase without lines in the result.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select coalesce(sum(case when s.BuySlaveID = ? then 0 else s.BuySlaveMoney end), 0), "
                       "coalesce(sum(s.BuySlaveMoney), 0), "
                       "(select coalesce(sum(BUYPAYMONEY), 0) from S_BUYPAYLIST p where p.BUYNO = m.BuyNo) "
                       "from S_BuyMaster m left join S_BuySlave s on s.BuyNo = m.BuyNo "
                       "where m.BuyNo = coalesce((select BuyNo from S_BuySlave where BuySlaveID = ?), ?) "
                       "group by m.BuyNo"),
        {line.buySlaveId, line.buySlaveId, line.buyNo}, error);
    if (!q.next())
        return std::nullopt;
    // With lines of 100 and 50 and 150 paid, changing the 50 to 30 gives a total of 130 and is
    // reported. If 200 had been paid, raising the 50 to 60 would pass, because the total goes up.
    const double total = SSWR(q.value(0).toDouble() + SSWR(line.price * line.quantity));
    const double before = SSWR(q.value(1).toDouble());
    const double paid = SSWR(q.value(2).toDouble());
    // Asked only when this change lowers the total below what was paid.
    if (total >= paid || total >= before)
        return std::nullopt;
    return Overpaid {total, paid};
}

QVariant previewCost(const QSqlDatabase& db, const Line& line, QString* error)
{
    QString buyNo = line.buyNo;
    int goodsLibId = line.goodsLibId;
    if (line.buySlaveId > 0) {
        QSqlQuery old = Db::query(db, QStringLiteral("select BuyNo, GoodsLibId from S_BuySlave where BuySlaveID = ?"),
            {line.buySlaveId}, error);
        if (!old.next())
            return {};
        buyNo = old.value(0).toString();
        goodsLibId = old.value(1).toInt();
    }
    Goods goods;
    Step step;
    if (!readGoods(db, goodsLibId, &goods, error) || !readStep(db, buyNo, goodsLibId, &step, error))
        return {};
    BuyCost::Line mine {line.price, line.quantity, line.cost};
    // Without a step the line would start one, so it is worked out alone from the item's current
    // stock and cost, by the rule given with it.
    if (step.key == 0 || step.rule.isNull()) {
        const std::optional<double> c = BuyCost::cost(line.costRule, goods.stock, goods.cost, {mine}, goods.decimals);
        return c ? QVariant(*c) : QVariant();
    }
    QList<BuyCost::Line> lines = step.lines;
    // A new line is not found and gets -1, so it is appended. A stored one is replaced in its
    // place, which keeps the order of the step's lines.
    const int at = int(step.lineIds.indexOf(line.buySlaveId));
    if (at >= 0) {
        // A changed line keeps the cost typed for it unless another one is typed.
        if (mine.typedCost.isNull())
            mine.typedCost = lines[at].typedCost;
        lines[at] = mine;
    } else {
        lines << mine;
    }
    // The stock and cost from before the step are used, because the item's current figures already
    // contain the step's saved lines.
    const std::optional<double> c
        = BuyCost::cost(step.rule.toInt(), step.stockBefore.toDouble(), step.costBefore, lines, goods.decimals);
    return c ? QVariant(*c) : QVariant();
}

std::optional<Payment> loadPayment(const QSqlDatabase& db, int paymentId, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select BUYPAYLISTID, BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO, BUYPAYDEF1 from S_BUYPAYLIST "
                       "where BUYPAYLISTID = ?"),
        {paymentId}, error);
    // No payment comes back both when the id is unknown and when the query fails; `error` tells
    // the two apart.
    if (!q.next())
        return std::nullopt;
    return Payment {q.value(0).toInt(), q.value(1).toString(), DbDates::fromValue(q.value(2)), q.value(3).toDouble(),
        q.value(4).toString(), q.value(5).toString()};
}

bool wouldOverpay(const QSqlDatabase& db, const QString& buyNo, int paymentId, double money, QString* error)
{
    // This runs outside inTransaction, so it has to register the functions itself before its SQL
    // can call sswr.
    if (!registerMoneyFunctions(db))
        return false;
    QSqlQuery q = Db::query(db,
        QStringLiteral(
            "select (select sswr(coalesce(sum(BuySlaveMoney), 0)) from S_BuySlave where BuyNo = ?), "
            "(select coalesce(sum(BUYPAYMONEY), 0) from S_BUYPAYLIST where BUYNO = ? and BUYPAYLISTID <> ?)"),
        {buyNo, buyNo, paymentId}, error);
    if (!q.next())
        return false;
    // Paying exactly the total is allowed: with a total of 100 and other payments of 60, 40 gives
    // false and 40.01 gives true. Both sides are rounded, so floating-point residue does not
    // decide.
    return SSWR(q.value(1).toDouble() + money) > SSWR(q.value(0).toDouble());
}

QString paymentRefusal(const QSqlDatabase& db, const QString& buyNo, int paymentId, double money, QString* error)
{
    // The payment being replaced is left out, so its old amount does not count beside the new one.
    // Id 0 stands for a new payment and leaves the stored ones in the sum.
    const double others = Db::scalar(db,
        QStringLiteral("select coalesce(sum(BUYPAYMONEY), 0) from S_BUYPAYLIST where BUYNO = ? and BUYPAYLISTID <> ?"),
        {buyNo, paymentId}, error)
                              .toDouble();
    return LedgerLimit::amongRefusal(QStringLiteral("付款金额"), money, QStringLiteral("该入库单的付款合计"), others);
}

Result savePayment(const QSqlDatabase& db, const Payment& payment, const QDateTime& now, int* newId)
{
    Result result;
    const double money = SSWR(payment.money);
    // Tested after rounding, so an amount that rounds to 0 is refused as well. The rounded value
    // is also the one stored.
    if (money <= 0) {
        result.error = QStringLiteral("付款金额必须大于0。");
        return result;
    }
    result.error = paymentRefusal(db, payment.buyNo, payment.id, money);
    if (!result.error.isEmpty())
        return result;
    if (!payment.date.isValid()) {
        result.error = QStringLiteral("请填写付款日期！");
        return result;
    }
    // Only the days are compared, so a payment dated later today than `now` still passes.
    if (payment.date.date() > now.date()) {
        result.error = QStringLiteral("付款日期不能晚于今天！");
        return result;
    }
    inTransaction(db, result, [&] {
        int id = payment.id;
        if (id > 0) {
            // The purchase number is part of the condition, so a payment id paired with another
            // purchase changes nothing and is reported as gone. BUYPAYDEF1 is not updated: the
            // payment keeps the user who booked it.
            if (!updateOne(db,
                    QStringLiteral("update S_BUYPAYLIST set BUYPAYDATE = ?, BUYPAYMONEY = ?, BUYPAYMEMO = ? "
                                   "where BUYPAYLISTID = ? and BUYNO = ?"),
                    {DbDates::text(payment.date), money, payment.memo, id, payment.buyNo},
                    QStringLiteral("该付款记录已经不存在。"), &result.error))
                return false;
        } else {
            // Checked inside the transaction, so that no payment is booked for a purchase that was
            // deleted meanwhile.
            if (Db::scalar(db, QStringLiteral("select count(*) from S_BuyMaster where BuyNo = ?"), {payment.buyNo},
                    &result.error)
                    .toInt()
                != 1)
                return fail(&result.error, result.error.isEmpty() ? kPurchaseGone : result.error);
            QSqlQuery insert = Db::query(db,
                QStringLiteral("insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO, BUYPAYDEF1) "
                               "values (?, ?, ?, ?, ?)"),
                {payment.buyNo, DbDates::text(payment.date), money, payment.memo, payment.userName}, &result.error);
            if (!result.error.isEmpty())
                return false;
            id = insert.lastInsertId().toInt();
        }
        if (newId)
            *newId = id;
        // The totals kept with the purchase must take in the payment before the commit, or they
        // would disagree with its rows.
        return ShopLedger::recomputePurchase(db, payment.buyNo, now, &result.error);
    });
    return result;
}

Result deletePayment(const QSqlDatabase& db, int paymentId, const QDateTime& now)
{
    Result result;
    inTransaction(db, result, [&] {
        // The purchase number is taken before the deletion, because the recomputation needs it
        // when the payment row is gone.
        const QVariant buyNo = Db::scalar(
            db, QStringLiteral("select BUYNO from S_BUYPAYLIST where BUYPAYLISTID = ?"), {paymentId}, &result.error);
        if (!result.error.isEmpty())
            return false;
        if (!buyNo.isValid())
            return fail(&result.error, QStringLiteral("该付款记录已经不存在。"));
        return updateOne(db, QStringLiteral("delete from S_BUYPAYLIST where BUYPAYLISTID = ?"), {paymentId},
                   QStringLiteral("该付款记录已经不存在。"), &result.error)
            && ShopLedger::recomputePurchase(db, buyNo.toString(), now, &result.error);
    });
    return result;
}

double openAmount(const QSqlDatabase& db, const QString& buyNo, QString* error)
{
    if (!registerMoneyFunctions(db))
        return 0;
    // Each sum is rounded, and so is their difference, since subtracting two rounded doubles can
    // leave residue. The result is negative for an overpaid purchase: 100 less 120 gives -20. For
    // a purchase that is gone the condition yields no row, which reads as 0.
    const QVariant open = Db::scalar(db,
        QStringLiteral("select sswr((select sswr(coalesce(sum(BuySlaveMoney), 0)) from S_BuySlave where BuyNo = ?) - "
                       "(select sswr(coalesce(sum(BUYPAYMONEY), 0)) from S_BUYPAYLIST where BUYNO = ?)) "
                       "where exists (select 1 from S_BuyMaster where BuyNo = ?)"),
        {buyNo, buyNo, buyNo}, error);
    return open.toDouble();
}

MarkPaidResult markPaid(const QSqlDatabase& db, const QString& buyNo, const QDateTime& now, const QString& userName)
{
    MarkPaidResult result;
    inTransaction(db, result, [&] {
        // Recomputed first, so that NOTPAY below reflects the current lines and payments and not
        // an older stored figure.
        if (!ShopLedger::recomputePurchase(db, buyNo, now, &result.error))
            return false;
        result.amount = SSWR(
            Db::scalar(db, QStringLiteral("select NOTPAY from S_BuyMaster where BuyNo = ?"), {buyNo}, &result.error)
                .toDouble());
        if (!result.error.isEmpty())
            return false;
        // An overpaid purchase has a negative open amount and is refused too, so no zero or
        // negative payment is booked.
        if (result.amount <= 0)
            return fail(&result.error, QStringLiteral("该入库单已经付款完毕。"));
        // With a total of 100 and 60 paid, this books 40. The second recomputation brings the new
        // payment into the purchase's stored totals.
        return Db::exec(db,
                   QStringLiteral("insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYDEF1) "
                                  "values (?, ?, ?, ?)"),
                   {buyNo, DbDates::text(now), result.amount, userName}, &result.error)
            && ShopLedger::recomputePurchase(db, buyNo, now, &result.error);
    });
    return result;
}

Result updateMaster(const QSqlDatabase& db, const QString& buyNo, const MasterFields& fields)
{
    Result result;
    if (!fields.buyDate.isValid()) {
        result.error = QStringLiteral("请填写入库日期！");
        return result;
    }
    inTransaction(db, result, [&] {
        // The supplier is checked in the same transaction, so the purchase is not pointed at one
        // that was deleted while the fields were being edited.
        if (Db::scalar(db, QStringLiteral("select count(*) from S_GoodsProvider where GProviderID = ?"),
                {fields.providerId}, &result.error)
                .toInt()
            != 1)
            return fail(&result.error, result.error.isEmpty() ? QStringLiteral("该供应商已经不存在。") : result.error);
        // None of these fields enters an amount, so neither the totals nor the costs are
        // recomputed.
        return updateOne(db,
            QStringLiteral("update S_BuyMaster set BuyDate = ?, BuySubject = ?, GProviderID = ?, BuyRemark = ? "
                           "where BuyNo = ?"),
            {DbDates::text(fields.buyDate), fields.subject, fields.providerId, fields.remark, buyNo}, kPurchaseGone,
            &result.error);
    });
    return result;
}

} // namespace BuyDoors
