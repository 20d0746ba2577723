#include "shop/logic/SalesList.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/ShopSql.h"

#include <QDateTime>

namespace SalesList {

namespace {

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
    if (f.greenOnly) {
        s.sql += QStringLiteral(" and coalesce(S_SaleMaster.mintDef1, 0) = 0");
    } else {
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
    Statement s;
    s.sql = QStringLiteral(
        "select S_SaleMaster.*, S_CustomInfo.CustomNo, S_CustomInfo.NowPoint, S_CustomInfo.MobileNo, "
        "S_CustomInfo.ContactTel, S_CustomInfo.TotalPoint, "
        "coalesce(S_CustomInfo.CustomCompany, '') || coalesce(S_CustomInfo.CustomName, '') as CustomShow, "
        "coalesce(S_SaleMaster.mrefDef1, 0) - coalesce(S_SaleMaster.mrefDef2, 0) as grossProfit "
        "from S_SaleMaster join S_CustomInfo on S_SaleMaster.CustomID = S_CustomInfo.CustomID where 1 = 1");
    for (const Statement& part : {saleConditions(f), customerConditions(f)}) {
        s.sql += part.sql;
        s.values += part.values;
    }
    return s;
}

QString defaultOrder()
{
    return QStringLiteral("SaleDate DESC, SaleNo DESC");
}

} // namespace SalesList
