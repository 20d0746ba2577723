/*
 * Builds the SQL of the sales list as text with a matching list of bound values, and runs nothing
 * itself. The two condition functions turn the filter into runs of " and …" pieces, which select
 * and countSelect append to heads that end in "where 1 = 1", so a run may also be empty. Typed
 * text and dates go in as placeholders, and the values must stay in the order in which those
 * appear in the text.
 */
#include "shop/logic/SalesList.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/SalesStats.h"
#include "shop/logic/ShopSql.h"

#include <QDateTime>

namespace SalesList {

namespace {

// Adds one bracketed group that holds when at least one of the columns contains the text. The
// pattern is bound once per column: a phone looked up in two columns gives two "like ?" and two
// values. Without the brackets the "or" would undo the conditions joined before it.
void contains(Statement& s, const QString& text, const QStringList& columns)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    QStringList parts;
    for (const QString& column : columns) {
        parts << column + QStringLiteral(" like ?") + Db::likeEscape();
        s.values << Db::likeContains(t);
    }
    s.sql += QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

} // namespace

Statement saleConditions(const Filter& f)
{
    Statement s;
    // This choice sets aside the dates, the texts and the unpaid mark; the customer id below still
    // narrows it. A null mintDef1 counts as 0, so such a sale is listed too.
    if (f.greenOnly) {
        s.sql += QStringLiteral(" and coalesce(S_SaleMaster.mintDef1, 0) = 0");
    } else {
        // The bounds are whole days: 2024-03-01 on both sides becomes 00:00:00 through 23:59:59 of
        // that day.
        if (f.begin.isValid()) {
            s.sql += QStringLiteral(" and S_SaleMaster.SaleDate >= ?");
            s.values << DbDates::text(QDateTime(f.begin, QTime(0, 0)));
        }
        if (f.end.isValid()) {
            s.sql += QStringLiteral(" and S_SaleMaster.SaleDate <= ?");
            s.values << DbDates::text(QDateTime(f.end, QTime(23, 59, 59)));
        }
        contains(s, f.remark, {QStringLiteral("S_SaleMaster.SaleRemark")});
        contains(s, f.howSend, {QStringLiteral("S_SaleMaster.HowSend")});
        contains(s, f.howPay, {QStringLiteral("S_SaleMaster.HowPay")});
        contains(s, f.salesperson, {QStringLiteral("S_SaleMaster.StrDef2")});
    }
    if (f.customId != 0) {
        s.sql += QStringLiteral(" and S_SaleMaster.CustomID = ?");
        s.values << f.customId;
    }
    if (f.unpaidOnly && !f.greenOnly)
        s.sql += QStringLiteral(" and ") + ShopSql::isBlank(QStringLiteral("S_SaleMaster.SendDate"));
    return s;
}

// Kept apart from the sale's conditions because these need S_CustomInfo in the query.
Statement customerConditions(const Filter& f)
{
    Statement s;
    if (f.greenOnly)
        return s;
    contains(s, f.phone, {QStringLiteral("S_CustomInfo.MobileNo"), QStringLiteral("S_CustomInfo.ContactTel")});
    contains(s, f.customer, {QStringLiteral("S_CustomInfo.CustomName"), QStringLiteral("S_CustomInfo.CustomCompany")});
    return s;
}

Statement select(const Filter& f)
{
    // The shown columns in the list's order, then the rest of the sale's. A sale whose customer is gone stays,
    // under the statistics' label for a missing customer, so that the list and its sums agree with them.
    Statement s;
    s.sql = QStringLiteral(
        "select S_SaleMaster.SaleNo as SaleNo, S_SaleMaster.SaleDate as SaleDate, S_CustomInfo.CustomNo as CustomNo, "
        "case when S_CustomInfo.CustomID is null then '%1' else %2 end as CustomShow, "
        "S_CustomInfo.MobileNo as MobileNo, S_CustomInfo.ContactTel as ContactTel, "
        "S_SaleMaster.SaleMoney as SaleMoney, S_SaleMaster.RECIEVEMONEY as RECIEVEMONEY, "
        "S_SaleMaster.NOTRECIEVEMONEY as NOTRECIEVEMONEY, S_SaleMaster.invoiceDate as invoiceDate, "
        "S_SaleMaster.mrefDef2 as mrefDef2, "
        "coalesce(S_SaleMaster.mrefDef1, 0) - coalesce(S_SaleMaster.mrefDef2, 0) as grossProfit, "
        "S_SaleMaster.StrDef2 as StrDef2, S_SaleMaster.mintDef2 as mintDef2, S_SaleMaster.HowSend as HowSend, "
        "S_SaleMaster.HowPay as HowPay, S_SaleMaster.SaleRemark as SaleRemark, S_SaleMaster.SendDate as SendDate, "
        "S_SaleMaster.mintDef1 as mintDef1, S_SaleMaster.CONTRACTNO as CONTRACTNO, S_SaleMaster.StrDef4 as StrDef4, "
        "S_SaleMaster.SaleMasterID as SaleMasterID, S_SaleMaster.CustomID as CustomID, "
        "S_CustomInfo.NowPoint as NowPoint, S_CustomInfo.TotalPoint as TotalPoint, "
        "S_SaleMaster.StrDef1 as StrDef1, S_SaleMaster.StrDef3 as StrDef3, S_SaleMaster.StrDef5 as StrDef5, "
        "S_SaleMaster.DecMoney as DecMoney, S_SaleMaster.DecCounter as DecCounter, S_SaleMaster.IsDecOK as IsDecOK, "
        "S_SaleMaster.IncPoint as IncPoint, S_SaleMaster.mrefDef1 as mrefDef1, S_SaleMaster.mrefDef3 as mrefDef3, "
        "S_SaleMaster.mintDef3 as mintDef3, S_SaleMaster.RECIEVEFLAG as RECIEVEFLAG, "
        "S_SaleMaster.SELFDEF1 as SELFDEF1 "
        "from S_SaleMaster left join S_CustomInfo on S_SaleMaster.CustomID = S_CustomInfo.CustomID where 1 = 1")
                .arg(SalesStats::noneLabel(),
                    ShopSql::joinTexts(
                        {QStringLiteral("S_CustomInfo.CustomCompany"), QStringLiteral("S_CustomInfo.CustomName")}));
    // Text and values are appended in the same step and order; otherwise later placeholders would
    // get the wrong values.
    for (const Statement& part : {saleConditions(f), customerConditions(f)}) {
        s.sql += part.sql;
        s.values += part.values;
    }
    return s;
}

Statement countSelect(const Filter& f)
{
    // The customer is joined on its key and every sale stays when it is gone: the join neither adds rows nor drops
    // them, so without a condition on the customer the sales alone give the same count and sums.
    Statement s;
    // The empty statement tells the caller that this short form does not fit: the customer's
    // conditions name S_CustomInfo, which the query below does not join.
    if (!customerConditions(f).sql.isEmpty())
        return s;
    const Statement sales = saleConditions(f);
    s.sql = QStringLiteral("select S_SaleMaster.SaleMoney as SaleMoney, S_SaleMaster.RECIEVEMONEY as RECIEVEMONEY, "
                           "S_SaleMaster.NOTRECIEVEMONEY as NOTRECIEVEMONEY, S_SaleMaster.mrefDef2 as mrefDef2, "
                           "coalesce(S_SaleMaster.mrefDef1, 0) - coalesce(S_SaleMaster.mrefDef2, 0) as grossProfit "
                           "from S_SaleMaster where 1 = 1")
        + sales.sql;
    s.values = sales.values;
    return s;
}

QString defaultOrder()
{
    // Uses the select's output names; SaleNo settles the order of sales with the same SaleDate.
    return QStringLiteral("SaleDate DESC, SaleNo DESC");
}

} // namespace SalesList
