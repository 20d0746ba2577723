/*
 * Recomputes the stored figures of sales, purchases, goods items and customers from their detail
 * rows in SQL and turns each mismatch into a line of text. Each rule is a select that returns only
 * the rows breaking it. `collect` runs it and appends to the caller's list, which all rules of one
 * call share along with its limit, so early rules can use up the room of later ones. `sales` and
 * `purchases` first register the SQL money functions, then build a snapshot in `temp.ledger_check`
 * and test most rules on that. Both use that one table name, so they must run one after the other
 * on a connection.
 */
#include "tests/shop/LedgerCheck.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <tuple>

namespace LedgerCheck {

namespace {

// Runs a statement whose rows are violations (first column: the key) and adds "rule: key" for each.
void collect(const QSqlDatabase& db, const QString& rule, const QString& sql, QStringList* out, int limit,
    const QVariantList& values = {})
{
    // Keeps the number appended below above zero. SQLite reads a negative limit as no limit at
    // all, so a full list has to stop here.
    if (out->size() >= limit)
        return;
    QString error;
    // The rest of the room goes into the SQL: with a limit of 10 and 7 lines found, " limit 3" is
    // added. The statement passed in must therefore end where a limit clause may follow and have
    // none of its own.
    QSqlQuery q = Db::query(db, sql + QStringLiteral(" limit %1").arg(limit - out->size()), values, &error);
    // A failed statement takes a place in the list like a violation does, so a rule that could not
    // be tested is never mistaken for one that holds.
    if (!error.isEmpty()) {
        *out << rule + QStringLiteral(": ") + error;
        return;
    }
    // Columns follow in select order, parted by blanks, as in "fees: 202604010001 0 8" for a
    // stored 0 against a sum of 8. A NULL gives an empty text, seen as two blanks in a row.
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        *out << rule + QStringLiteral(": ") + fields.join(QLatin1Char(' '));
    }
}

// Builds the inside of an SQL `in (...)`, for which one placeholder cannot stand. Only integers
// get in, so nothing needs quoting: 3, 8 and 11 give "3,8,11".
QString idList(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

} // namespace

// Works in three stages: sums per sale into a temp table, one select per rule over that table,
// then checks on the base tables for what a sum cannot show, such as doubled numbers and rows
// without a master.
QStringList sales(const QSqlDatabase& db, int limit)
{
    QStringList out;
    // Has to come before the sums, which call `sswr`; SQLite has no such function of its own, and
    // without it the create statement would fail.
    if (!registerMoneyFunctions(db))
        return {QStringLiteral("no connection")};
    // Sums per sale, each table read once through its SaleNo index.
    const QString sums = QStringLiteral(
        "select m.SaleNo, m.SaleMoney, m.RECIEVEMONEY, m.NOTRECIEVEMONEY, m.SendDate, m.mrefDef1, m.mintDef1, "
        "m.mrefDef2, m.DecMoney, "
        "(select sswr(coalesce(sum(SaleSlaveMoney), 0)) from S_SaleSlave l where l.SaleNo = m.SaleNo) as lineMoney, "
        "(select sswr(coalesce(sum(coalesce(SaleSlaveMoney, 0) - coalesce(SaleSlaveAmount, 0) * "
        "coalesce(srefDef1, 0)), 0)) from S_SaleSlave l where l.SaleNo = m.SaleNo) as profit, "
        "(select count(*) from S_SaleSlave l where l.SaleNo = m.SaleNo and sswr(coalesce(l.srefDef1, 0)) = 0) "
        "as missing, "
        "(select sswr(coalesce(sum(RECIEVEMONEY), 0)) from S_RECIEVELIST r where r.SaleNo = m.SaleNo) as received, "
        "(select count(*) from S_RECIEVELIST r where r.SaleNo = m.SaleNo) as receipts, "
        "(select sswr(coalesce(sum(PayoutMoney), 0)) from S_PayoutList p where p.SaleNo = m.SaleNo) as fees, "
        "(select -coalesce(sum(CHARGEMONEY), 0) from S_MONEYLOG2 g where g.SALENO = m.SaleNo and g.LOGFLAG = 2) "
        "as deducted "
        "from S_SaleMaster m");
    // An earlier call that ended early may have left the table on this connection, so it is
    // dropped before it is made. As a temp table it belongs to this connection alone and adds no
    // table to the shop's file. If either step fails, no rule can be tested and the error is the
    // whole answer.
    QString error;
    if (!Db::exec(db, QStringLiteral("drop table if exists temp.ledger_check"), {}, &error)
        || !Db::exec(db, QStringLiteral("create temp table ledger_check as ") + sums, {}, &error))
        return {error};
    // The key stays first, as `collect` expects. %1 takes the columns to show and %2 the condition
    // that is true for a broken row.
    const QString from = QStringLiteral("select SaleNo, %1 from temp.ledger_check where %2");
    const auto rule = [&](const QString& name, const QString& shown, const QString& broken) {
        collect(db, name, from.arg(shown, broken), &out, limit);
    };
    // Stored amounts may be NULL and count as 0 here. Without `coalesce` the comparison would be
    // NULL, and the row would slip through. The tolerance of 0.005 is half a cent, so
    // floating-point noise is no violation.
    rule(QStringLiteral("SaleMoney = Σ lines"), QStringLiteral("SaleMoney, lineMoney"),
        QStringLiteral("abs(coalesce(SaleMoney, 0) - lineMoney) >= 0.005"));
    rule(QStringLiteral("RECIEVEMONEY = Σ receipts"), QStringLiteral("RECIEVEMONEY, received"),
        QStringLiteral("abs(coalesce(RECIEVEMONEY, 0) - received) >= 0.005"));
    // For a sale of 15 with 5 received, the open amount has to be 10. This compares three stored
    // columns with each other, so it can fail even where the two sums above agree.
    rule(QStringLiteral("received + open = total"), QStringLiteral("RECIEVEMONEY, NOTRECIEVEMONEY, SaleMoney"),
        QStringLiteral("abs(coalesce(RECIEVEMONEY, 0) + coalesce(NOTRECIEVEMONEY, 0) - coalesce(SaleMoney, 0)) "
                       ">= 0.005"));
    // Money open either way leaves a sale unpaid; nothing open makes it paid, but for a sale of 0 saved unpaid.
    rule(QStringLiteral("paid date ⇒ nothing open"), QStringLiteral("NOTRECIEVEMONEY, SendDate"),
        QStringLiteral("coalesce(SendDate, '') <> '' and abs(coalesce(NOTRECIEVEMONEY, 0)) >= 0.005"));
    // A sale of 0 without receipts may lack a paid date. Once it has a receipt, or its total is
    // not 0, an open amount of 0 demands the date.
    rule(QStringLiteral("nothing open ⇒ paid date"), QStringLiteral("NOTRECIEVEMONEY, SendDate, SaleMoney, receipts"),
        QStringLiteral("coalesce(SendDate, '') = '' and abs(coalesce(NOTRECIEVEMONEY, 0)) < 0.005 "
                       "and not (receipts = 0 and abs(coalesce(SaleMoney, 0)) < 0.005)"));
    // Profit is line money less quantity times cost: 2 pieces sold for 20 at a cost of 5 leave 10.
    // A NULL cost counts as 0, so such a line adds its full money.
    rule(QStringLiteral("profit"), QStringLiteral("mrefDef1, profit"),
        QStringLiteral("abs(coalesce(mrefDef1, 0) - profit) >= 0.005"));
    // Both sides are truth values, and `<>` reports them when they differ. The mark must be -1
    // exactly when no line has a cost of NULL or 0; a sale without lines has none missing and so
    // needs the mark too.
    rule(QStringLiteral("complete mark"), QStringLiteral("mintDef1, missing"),
        QStringLiteral("(coalesce(mintDef1, 0) = -1) <> (missing = 0)"));
    rule(QStringLiteral("fees"), QStringLiteral("mrefDef2, fees"),
        QStringLiteral("abs(coalesce(mrefDef2, 0) - fees) >= 0.005"));
    // The log holds deductions as negative amounts, and the sum was negated: a row of -30 has to
    // match a `DecMoney` of 30.
    rule(QStringLiteral("deducted"), QStringLiteral("DecMoney, deducted"),
        QStringLiteral("abs(coalesce(DecMoney, 0) - deducted) >= 0.005"));
    // The rules below read the base tables, so the snapshot can go.
    Db::exec(db, QStringLiteral("drop table temp.ledger_check"));
    // This runs on the master table because the per-sale sums would look right for both copies of
    // a doubled number.
    collect(db, QStringLiteral("SaleNo unique, 12 characters"),
        QStringLiteral("select SaleNo, count(*) from S_SaleMaster group by SaleNo "
                       "having count(*) > 1 or length(SaleNo) <> 12"),
        &out, limit);
    // The first pair names its type so that the plain braces after it can take the same one. Rows
    // with a NULL or empty SaleNo are passed over, since a payout may be a general expense, such
    // as rent, that belongs to no sale.
    for (const auto& [table, key] : {std::pair {"S_SaleSlave", "SaleSlaveID"}, {"S_RECIEVELIST", "RECIEVELISTID"},
             {"S_PayoutList", "PayoutListID"}}) {
        collect(db, QStringLiteral("%1 without its sale").arg(QLatin1String(table)),
            QStringLiteral("select %2, SaleNo from %1 t where t.SaleNo is not null and t.SaleNo <> '' and not exists "
                           "(select 1 from S_SaleMaster m where m.SaleNo = t.SaleNo)")
                .arg(QLatin1String(table), QLatin1String(key)),
            &out, limit);
    }
    // A line with a NULL GoodsLibId is reported as well, because NULL equals no id and the inner
    // select stays empty.
    collect(db, QStringLiteral("line without its goods"),
        QStringLiteral("select SaleSlaveID, GoodsLibId from S_SaleSlave l where not exists "
                       "(select 1 from S_GoodsLib g where g.GoodsLibId = l.GoodsLibId)"),
        &out, limit);
    return out;
}

// Goes the same way as `sales`, with the same temp table name, so the drop before the create
// matters here too.
QStringList purchases(const QSqlDatabase& db, int limit)
{
    QStringList out;
    if (!registerMoneyFunctions(db))
        return {QStringLiteral("no connection")};
    // `lastPaid` is NULL for a purchase without payments, which is why the rule using it asks for
    // `payments > 0`.
    const QString sums = QStringLiteral(
        "select m.BuyNo, m.BuyMoney, m.PAYMONEY, m.NOTPAY, m.StrDef2, "
        "(select sswr(coalesce(sum(BuySlaveMoney), 0)) from S_BuySlave l where l.BuyNo = m.BuyNo) as lineMoney, "
        "(select sswr(coalesce(sum(BUYPAYMONEY), 0)) from S_BUYPAYLIST p where p.BUYNO = m.BuyNo) as paid, "
        "(select count(*) from S_BUYPAYLIST p where p.BUYNO = m.BuyNo) as payments, "
        "(select max(BUYPAYDATE) from S_BUYPAYLIST p where p.BUYNO = m.BuyNo) as lastPaid "
        "from S_BuyMaster m");
    QString error;
    if (!Db::exec(db, QStringLiteral("drop table if exists temp.ledger_check"), {}, &error)
        || !Db::exec(db, QStringLiteral("create temp table ledger_check as ") + sums, {}, &error))
        return {error};
    const QString from = QStringLiteral("select BuyNo, %1 from temp.ledger_check where %2");
    const auto rule = [&](const QString& name, const QString& shown, const QString& broken) {
        collect(db, name, from.arg(shown, broken), &out, limit);
    };
    rule(QStringLiteral("BuyMoney = Σ lines"), QStringLiteral("BuyMoney, lineMoney"),
        QStringLiteral("abs(coalesce(BuyMoney, 0) - lineMoney) >= 0.005"));
    rule(QStringLiteral("PAYMONEY = Σ payments"), QStringLiteral("PAYMONEY, paid"),
        QStringLiteral("abs(coalesce(PAYMONEY, 0) - paid) >= 0.005"));
    // The second condition catches what the tolerance lets pass: with a total of 10.004 and 10
    // paid, an open 0.004 adds up, yet it is not a whole cent.
    rule(QStringLiteral("paid + open = total, to the cent"), QStringLiteral("PAYMONEY, NOTPAY, BuyMoney"),
        QStringLiteral("abs(coalesce(PAYMONEY, 0) + coalesce(NOTPAY, 0) - coalesce(BuyMoney, 0)) >= 0.005 "
                       "or NOTPAY <> round(NOTPAY, 2)"));
    // Here the open amount keeps its sign, unlike in `sales`: an overpaid purchase with -5 open
    // counts as paid and needs a date. A purchase of 0 without payments may go without one.
    rule(QStringLiteral("paid date ⇔ nothing open"), QStringLiteral("NOTPAY, StrDef2"),
        QStringLiteral("(coalesce(StrDef2, '') <> '') <> (coalesce(NOTPAY, 0) < 0.005) "
                       "and not (coalesce(StrDef2, '') = '' and payments = 0 and abs(coalesce(BuyMoney, 0)) < 0.005)"));
    // Compares the two dates exactly as stored, so a different time of day is already a violation.
    rule(QStringLiteral("paid date = latest payment"), QStringLiteral("StrDef2, lastPaid"),
        QStringLiteral("payments > 0 and coalesce(StrDef2, '') <> '' and StrDef2 <> lastPaid"));
    Db::exec(db, QStringLiteral("drop table temp.ledger_check"));
    collect(db, QStringLiteral("BuyNo unique, 12 characters"),
        QStringLiteral("select BuyNo, count(*) from S_BuyMaster group by BuyNo "
                       "having count(*) > 1 or length(BuyNo) <> 12"),
        &out, limit);
    collect(db, QStringLiteral("payment not above 0"),
        QStringLiteral("select BUYPAYLISTID, BUYPAYMONEY from S_BUYPAYLIST where not (BUYPAYMONEY > 0)"), &out, limit);
    // The third entry is the number column as each table spells it. No row is passed over for an
    // empty number here: a line or payment has to belong to a purchase.
    for (const auto& [table, key, no] :
        {std::tuple {"S_BuySlave", "BuySlaveID", "BuyNo"}, {"S_BUYPAYLIST", "BUYPAYLISTID", "BUYNO"}}) {
        collect(db, QStringLiteral("%1 without its purchase").arg(QLatin1String(table)),
            QStringLiteral(
                "select %2, %3 from %1 t where not exists (select 1 from S_BuyMaster m where m.BuyNo = t.%3)")
                .arg(QLatin1String(table), QLatin1String(key), QLatin1String(no)),
            &out, limit);
    }
    collect(db, QStringLiteral("purchase line without its goods"),
        QStringLiteral("select BuySlaveID, GoodsLibId from S_BuySlave l where not exists "
                       "(select 1 from S_GoodsLib g where g.GoodsLibId = l.GoodsLibId)"),
        &out, limit);
    return out;
}

// Runs one statement per goods item, since each has its own starting stock. With 10 at the start,
// 5 bought and 4 sold, GoodsStock has to be 11 and SaleAmount 4. NULL is asked for by name because
// a difference with NULL is NULL and would not count as broken.
QStringList goods(const QSqlDatabase& db, const QMap<int, double>& startStock, int limit)
{
    QStringList out;
    for (auto it = startStock.begin(); it != startStock.end() && out.size() < limit; ++it) {
        // The placeholders are filled by position: the id for the sold sum, the bought sum and the
        // item itself, then the starting stock.
        collect(db, QStringLiteral("goods counters"),
            QStringLiteral(
                "select g.GoodsLibId, g.SaleAmount, g.GoodsStock, s.sold, b.bought from S_GoodsLib g, "
                "(select coalesce(sum(SaleSlaveAmount), 0) as sold from S_SaleSlave where GoodsLibId = ?) s, "
                "(select coalesce(sum(BuySlaveAmount), 0) as bought from S_BuySlave where GoodsLibId = ?) b "
                "where g.GoodsLibId = ? and (g.SaleAmount is null or g.GoodsStock is null "
                "or abs(g.SaleAmount - s.sold) > 1e-6 or abs(g.GoodsStock - (? + b.bought - s.sold)) > 1e-6)"),
            &out, limit, {it.key(), it.key(), it.key(), it.value()});
    }
    return out;
}

// Uses plain sums without `sswr`, so it needs no registration first. The conditions refer to
// result columns such as `points` by their alias, which SQLite allows in a where clause.
QStringList customers(const QSqlDatabase& db, const QList<int>& customIds, int limit)
{
    QStringList out;
    if (customIds.isEmpty())
        return out;
    const QString ids = idList(customIds);
    collect(db, QStringLiteral("points = Σ line points"),
        QStringLiteral(
            "select c.CustomId, c.NowPoint, (select coalesce(sum(l.SaleSlavePoint), 0) from S_SaleMaster m "
            "join S_SaleSlave l on l.SaleNo = m.SaleNo where m.CustomID = c.CustomId) as points "
            "from S_CustomInfo c where c.CustomId in (%1) and abs(coalesce(c.NowPoint, 0) - points) >= 0.005")
            .arg(ids),
        &out, limit);
    // This sum comes from the sale masters' IncPoint, not from the line points used above, so the
    // two point rules can fail independently.
    collect(db, QStringLiteral("accumulated points = Σ what the sales put there"),
        QStringLiteral(
            "select c.CustomId, c.TotalPoint, (select coalesce(sum(m.IncPoint), 0) from S_SaleMaster m "
            "where m.CustomID = c.CustomId) as applied "
            "from S_CustomInfo c where c.CustomId in (%1) and abs(coalesce(c.TotalPoint, 0) - applied) >= 0.005")
            .arg(ids),
        &out, limit);
    // A missing bonus counts as 0, otherwise the whole row would drop out of the sum. Charges of
    // 100 with a bonus of 10 and a deduction of -30 leave 80.
    collect(db, QStringLiteral("balance = Σ card log"),
        QStringLiteral(
            "select c.CustomId, c.RemainMoney, (select coalesce(sum(CHARGEMONEY + coalesce(CHARGEBONUS, 0)), "
            "0) from S_MONEYLOG2 g where g.CUSTOMID = c.CustomId) as logged from S_CustomInfo c "
            "where c.CustomId in (%1) and abs(coalesce(c.RemainMoney, 0) - logged) >= 0.005")
            .arg(ids),
        &out, limit);
    // Both sides turn NULL into an empty text, so a customer without sales must have no date, and
    // one with sales but no stored date is still found.
    collect(db, QStringLiteral("last sale date"),
        QStringLiteral("select c.CustomId, c.LastSaleDate, (select max(SaleDate) from S_SaleMaster m "
                       "where m.CustomID = c.CustomId) as last from S_CustomInfo c where c.CustomId in (%1) "
                       "and coalesce(c.LastSaleDate, '') <> coalesce(last, '')")
            .arg(ids),
        &out, limit);
    return out;
}

QStringList totalPoints(const QSqlDatabase& db, const QMap<int, double>& expected, int limit)
{
    QStringList out;
    for (auto it = expected.begin(); it != expected.end() && out.size() < limit; ++it) {
        // The expected value is bound twice, once as a shown column and once for the comparison,
        // with the customer's id between them. The message thus gives the stored and the expected
        // points side by side.
        collect(db, QStringLiteral("accumulated points as the doors moved them"),
            QStringLiteral("select CustomId, TotalPoint, ? from S_CustomInfo "
                           "where CustomId = ? and abs(coalesce(TotalPoint, 0) - ?) >= 0.005"),
            &out, limit, {it.value(), it.key(), it.value()});
    }
    return out;
}

QString integrity(const QSqlDatabase& db)
{
    QSqlQuery q = Db::query(db, QStringLiteral("PRAGMA integrity_check"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows.join(QLatin1Char('\n'));
}

} // namespace LedgerCheck
