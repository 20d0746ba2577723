#include "shop/logic/BuyList.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cmath>

namespace BuyList {

namespace {

void contains(Statement& s, const QString& text, const QString& column)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    s.sql += QStringLiteral(" and %1 like ?").arg(column) + Db::likeEscape();
    s.values << Db::likeContains(t);
}

// The conditions on the purchase itself, shared by the three queries.
void purchaseConditions(Statement& s, const Filter& f)
{
    if (f.begin.isValid()) {
        s.sql += QStringLiteral(" and m.BuyDate >= ?");
        s.values << DbDates::text(QDateTime(f.begin, QTime(0, 0)));
    }
    if (f.end.isValid()) {
        s.sql += QStringLiteral(" and m.BuyDate <= ?");
        s.values << DbDates::text(QDateTime(f.end, QTime(23, 59, 59)));
    }
    if (f.providerId != 0) {
        s.sql += QStringLiteral(" and m.GProviderID = ?");
        s.values << f.providerId;
    }
    contains(s, f.provider, QStringLiteral("p.GProviderName"));
    contains(s, f.remark, QStringLiteral("m.BuyRemark"));
    if (f.unpaidOnly)
        s.sql += QStringLiteral(" and coalesce(m.StrDef2, '') = ''");
}

void goodsConditions(Statement& s, const Filter& f)
{
    contains(s, f.goodsName, QStringLiteral("g.GoodsName"));
    contains(s, f.goodsNo, QStringLiteral("g.GoodsNo"));
    if (f.goodsLibId != 0) {
        s.sql += QStringLiteral(" and l.GoodsLibId = ?");
        s.values << f.goodsLibId;
    }
}

QString providerName()
{
    return QStringLiteral("coalesce(p.GProviderName, '%1') as GProviderName").arg(missingProvider());
}

} // namespace

QString missingProvider()
{
    return QStringLiteral("(无)");
}

Statement purchases(const Filter& f)
{
    Statement s;
    s.sql = QStringLiteral("select m.*, %1 from S_BuyMaster m left join S_GoodsProvider p "
                           "on p.GProviderID = m.GProviderID where 1 = 1")
                .arg(providerName());
    purchaseConditions(s, f);
    return s;
}

Statement countPurchases(const Filter& f)
{
    // The provider is joined on its key and every purchase stays when it is gone: without a condition on its name
    // the purchases alone give the same count and sums.
    Statement s;
    if (!f.provider.trimmed().isEmpty())
        return s;
    s.sql = QStringLiteral("select m.BuyMoney as BuyMoney, m.PAYMONEY as PAYMONEY, m.NOTPAY as NOTPAY "
                           "from S_BuyMaster m where 1 = 1");
    purchaseConditions(s, f);
    return s;
}

QString purchasesOrder()
{
    return QStringLiteral("BuyDate DESC, BuyNo DESC");
}

Statement lines(const Filter& f)
{
    Statement s;
    s.sql
        = QStringLiteral("select l.BuySlaveID, m.BuyNo, m.BuyDate, %1, g.GoodsNo, g.GoodsName, g.StrDef1 as GoodsSize, "
                         "l.BuySlaveAmount, l.BuySlavePrice, l.BuySlaveMoney, m.BuySubject "
                         "from S_BuySlave l join S_BuyMaster m on m.BuyNo = l.BuyNo "
                         "left join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                         "left join S_GoodsProvider p on p.GProviderID = m.GProviderID where 1 = 1")
              .arg(providerName());
    purchaseConditions(s, f);
    goodsConditions(s, f);
    // Wrapped, so that the order and a sort by a column name only see the columns listed (the tables share
    // BuyNo and GoodsLibId).
    s.sql = QStringLiteral("select * from (%1)").arg(s.sql);
    return s;
}

QString linesOrder()
{
    return QStringLiteral("BuyDate DESC, BuyNo DESC, BuySlaveID");
}

Statement summary(const Filter& f)
{
    Statement s;
    s.sql = QStringLiteral(
        "select l.GoodsLibId, g.GoodsNo, g.GoodsName, g.StrDef1 as GoodsSize, sum(l.BuySlaveAmount) as SUMBUYAMOUNT, "
        "sum(l.BuySlaveMoney) as SUMBUYMONEY "
        "from S_BuySlave l join S_BuyMaster m on m.BuyNo = l.BuyNo "
        "left join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
        "left join S_GoodsProvider p on p.GProviderID = m.GProviderID where 1 = 1");
    purchaseConditions(s, f);
    goodsConditions(s, f);
    // "+": grouped in a temporary tree while the lines are read in their own order; read through the goods index
    // they would be fetched all over the file.
    s.sql = QStringLiteral("select * from (%1 group by +l.GoodsLibId)").arg(s.sql);
    return s;
}

Statement sums(const Statement& rows, const QStringList& columns)
{
    QStringList terms;
    for (const QString& c : columns)
        terms << QStringLiteral("sum(%1)").arg(Db::quotedName(c));
    return {QStringLiteral("select %1 from (%2)").arg(terms.join(QStringLiteral(", ")), rows.sql), rows.values};
}

QStringList sumTexts(
    const QSqlDatabase& db, const Statement& rows, const QStringList& columns, const QList<int>& decimals)
{
    const Statement s = sums(rows, columns);
    QSqlQuery q = Db::query(db, s.sql, s.values);
    const bool read = q.next();
    QStringList out;
    for (int i = 0; i < columns.size(); ++i) {
        const double v = read ? q.value(i).toDouble() : 0.0;
        const int d = decimals.value(i, 2);
        // No "-0.00" for what rounds to zero.
        out << (read ? QString::number(std::fabs(v) < 0.5 * std::pow(10.0, -d) ? 0.0 : v, 'f', d) : QString());
    }
    return out;
}

} // namespace BuyList
