/*
 * Reads customers, the goods sold to them and the fees of a sale; nothing is written to the
 * database. Values reach the SQL as bound parameters, not pasted into its text. Where a function
 * runs a query, a failure shows in the optional error text, which tells it from a plain lack of
 * rows. customerLinesSql runs nothing and leaves that to its caller.
 */
#include "shop/logic/SaleCustomer.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"

#include <QSqlQuery>
#include <QVariantList>

bool SaleCustomer::load(const QSqlDatabase& db, int customId, SaleCustomer* customer, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select c.CustomId, c.CustomName, c.CustomCompany, c.NowPoint, t.nodeName, c.AlarmContent, "
                       "c.cardPass, c.RemainMoney, c.MyInt1 from S_CustomInfo c "
                       "left join S_ClassType t on t.ClassId = c.nodeId where c.CustomId = ?"),
        {customId}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    // No such customer: `error` is not touched, so a caller that passed it in empty can tell this
    // from a failure.
    if (!q.next())
        return false;
    // Filled apart from the output, so `*customer` keeps its old content whenever false is
    // returned.
    SaleCustomer c;
    c.customId = q.value(0).toInt();
    c.name = q.value(1).toString();
    c.company = q.value(2).toString();
    c.nowPoint = q.value(3).toDouble();
    c.directory = q.value(4).toString();
    c.cardKind = q.value(5).toString();
    c.cardPass = q.value(6).toString();
    c.remainMoney = q.value(7).toDouble();
    c.priceType = q.value(8).toInt();
    // Price types run from 0 to 2; a stored 5 or -1 becomes 0, retail.
    if (c.priceType < 0 || c.priceType > 2)
        c.priceType = 0;
    *customer = c;
    return true;
}

namespace SaleQueries {

bool customerExists(const QSqlDatabase& db, const QString& customId, QString* error)
{
    bool ok = false;
    const int id = customId.trimmed().toInt(&ok);
    // An empty or non-numeric id is simply no customer: no query runs and no error is set.
    if (!ok)
        return false;
    const QVariant n = Db::scalar(db, QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {id}, error);
    return n.toInt() == 1;
}

QString feeCaption(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select count(*), sum(PayoutMoney) from S_PayoutList where SaleNo = ?"), {saleNo}, &failure);
    if (!failure.isEmpty() || !q.next()) {
        if (error)
            *error = failure;
        return QStringLiteral("费用(0笔0元)");
    }
    // The sum over no rows is null, not 0, and is written as "0", giving the same caption as the
    // failure above.
    const QString sum = q.value(1).isNull() ? QStringLiteral("0") : QString::number(SSWR(q.value(1).toDouble()));
    return QStringLiteral("费用(%1笔%2元)").arg(q.value(0).toInt()).arg(sum);
}

QString customerLinesSql(const QString& goodsName, const QString& goodsNo, QVariantList* values, int customId)
{
    QString sql = QStringLiteral(
        "select l.SaleSlaveID, m.SaleDate, g.GoodsNo, g.GoodsName, g.StrDef1, l.SaleSlaveAmount, l.SaleSlavePrice, "
        "l.SaleSlaveDisCount, l.SaleSlaveMoney, m.SendDate from S_SaleMaster m "
        "join S_SaleSlave l on l.SaleNo = m.SaleNo join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
        "where m.CustomID = ?");
    // The values must follow the order of the question marks: customer id, then the name pattern,
    // then the number pattern. With only a number given, the list is id and number.
    values->clear();
    *values << customId;
    if (!goodsName.isEmpty()) {
        sql += QStringLiteral(" and g.GoodsName like ?") + Db::likeEscape();
        *values << Db::likeContains(goodsName);
    }
    if (!goodsNo.isEmpty()) {
        sql += QStringLiteral(" and g.GoodsNo like ?") + Db::likeEscape();
        *values << Db::likeContains(goodsNo);
    }
    return sql;
}

QStringList customerGoodsNames(const QSqlDatabase& db, int customId, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select distinct g.GoodsName from S_SaleMaster m join S_SaleSlave l on l.SaleNo = m.SaleNo "
                       "join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId where m.CustomID = ? order by g.GoodsName"),
        {customId}, error);
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    // An empty list means no purchases or a failed query.
    return names;
}

} // namespace SaleQueries
