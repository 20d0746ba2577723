#include "shop/logic/SaleLineQuery.h"

#include "platform/logic/Database.h"
#include "shop/logic/ShopLedger.h"
#include "shop/logic/ShopSql.h"

namespace SaleLineQuery {

namespace {

// The lines with their sale; the goods item and the customer only where they are shown.
const QString kLines
    = QStringLiteral(" from S_SaleSlave join S_SaleMaster on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo where 1 = 1");
const QString kShown
    = QStringLiteral(" from S_SaleSlave join S_SaleMaster on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
                     "left join S_GoodsLib on S_GoodsLib.GoodsLibId = S_SaleSlave.GoodsLibId "
                     "left join S_CustomInfo on S_CustomInfo.CustomId = S_SaleMaster.CustomID where 1 = 1");

// The conditions on the lines and their sale alone: a goods item's or a customer's texts pick their keys, so that sums
// over every line need no join beyond the sale.
ShopSql::Statement conditions(const Filter& f)
{
    ShopSql::Statement s;
    if (f.greenOnly) {
        s.where(ShopLedger::missingCostSql());
        return s;
    }
    if (f.goodsLibId != 0)
        s.where(QStringLiteral("S_SaleSlave.GoodsLibId = ?"), {f.goodsLibId});
    s.dayRange(QStringLiteral("S_SaleMaster.SaleDate"), f.begin, f.end);
    s.contains(QStringLiteral("S_SaleMaster.SaleRemark"), f.saleRemark);
    s.contains(QStringLiteral("S_SaleSlave.SaleSlaveRemark"), f.lineRemark);
    s.contains(QStringLiteral("S_SaleMaster.StrDef2"), f.salesperson);

    ShopSql::Statement goods;
    goods.contains(QStringLiteral("GoodsName"), f.goodsName);
    goods.contains(QStringLiteral("GoodsNo"), f.goodsNo);
    if (f.exactGoods) {
        const auto exact = [&goods](const QString& column, const QString& text) {
            if (!text.trimmed().isEmpty())
                goods.where(column + QStringLiteral(" = ?"), {text.trimmed()});
        };
        exact(QStringLiteral("GoodsNo"), f.exactGoods->goodsNo);
        exact(QStringLiteral("GoodsName"), f.exactGoods->goodsName);
        exact(QStringLiteral("StrDef1"), f.exactGoods->size);
    }
    if (!goods.sql.isEmpty()) {
        s.where(QStringLiteral("S_SaleSlave.GoodsLibId in (select GoodsLibId from S_GoodsLib where 1 = 1%1)")
                    .arg(goods.sql),
            goods.values);
    }

    ShopSql::Statement customers;
    if (!f.directory.trimmed().isEmpty()) {
        customers.where(QStringLiteral("nodeId in (with recursive d(id) as "
                                       "(select ClassId from S_ClassType where nodeName = ? "
                                       "union select t.ClassId from S_ClassType t join d on t.prentId = d.id) "
                                       "select id from d)"),
            {f.directory.trimmed()});
    }
    customers.contains(QStringLiteral("CustomName"), f.customName);
    customers.contains(QStringLiteral("CustomCompany"), f.company);
    customers.contains(QStringLiteral("ContactTel"), f.phone);
    customers.contains(QStringLiteral("mobileNo"), f.mobile);
    customers.contains(QStringLiteral("MyField1"), f.myField1);
    if (!customers.sql.isEmpty()) {
        s.where(QStringLiteral("S_SaleMaster.CustomID in (select CustomId from S_CustomInfo where 1 = 1%1)")
                    .arg(customers.sql),
            customers.values);
    }
    if (f.sales) {
        // The listed sales' own conditions, so that their lines are read in date order through the date index; the
        // list keeps sales whose customer is gone, unless it looks for a customer's texts.
        const SalesList::Statement sale = SalesList::saleConditions(*f.sales);
        const SalesList::Statement customer = SalesList::customerConditions(*f.sales);
        s.sql += sale.sql;
        s.values += sale.values;
        if (!customer.sql.isEmpty()) {
            s.where(QStringLiteral(
                        "exists (select 1 from S_CustomInfo where S_CustomInfo.CustomId = S_SaleMaster.CustomID%1)")
                        .arg(customer.sql),
                customer.values);
        }
    }
    return s;
}

Statement finish(const QString& select, const QString& from, const ShopSql::Statement& where, const QString& tail = {})
{
    return {select + from + where.sql + tail, where.values};
}

} // namespace

QString missingLabel()
{
    return QStringLiteral("(无)");
}

Statement lines(const Filter& filter)
{
    // Every column named, so that a sort by any of them is no ambiguous name.
    const QString select = QStringLiteral(
        "select S_SaleMaster.SaleNo as SaleNo, S_SaleMaster.SaleDate as SaleDate, S_GoodsLib.GoodsNo as GoodsNo, "
        "case when S_GoodsLib.GoodsLibId is null then '%1' else S_GoodsLib.GoodsName end as GoodsName, "
        "S_GoodsLib.StrDef1 as GoodsSize, S_SaleSlave.SaleSlaveAmount as SaleSlaveAmount, "
        "S_GoodsLib.GoodsUnit as GoodsUnit, S_SaleSlave.SaleSlavePrice as SaleSlavePrice, "
        "S_SaleSlave.SaleSlaveMoney as SaleSlaveMoney, S_SaleSlave.srefDef1 as srefDef1, "
        "S_SaleSlave.SaleSlaveRemark as SaleSlaveRemark, S_SaleMaster.HowSend as HowSend, "
        "S_SaleMaster.HowPay as HowPay, S_SaleMaster.SaleRemark as SaleRemark, "
        "case when S_CustomInfo.CustomId is null then '%1' else %2 end as CustomShow, "
        "S_CustomInfo.CompanyAddress as CompanyAddress, S_SaleMaster.SendDate as SendDate, "
        "S_SaleMaster.StrDef2 as StrDef2, S_CustomInfo.MyField1 as MyField1, S_SaleSlave.SaleSlaveID as SaleSlaveID, "
        "S_SaleSlave.GoodsLibId as GoodsLibId, S_SaleMaster.CustomID as CustomID, "
        "case when %3 then 1 else 0 end as costMissing")
                               .arg(missingLabel(),
                                   ShopSql::joinTexts({QStringLiteral("S_CustomInfo.CustomCompany"),
                                       QStringLiteral("S_CustomInfo.CustomName")}),
                                   ShopLedger::missingCostSql());
    return finish(select, kShown, conditions(filter));
}

QString linesOrder()
{
    return QStringLiteral("SaleDate DESC");
}

Statement sumRows(const Filter& filter)
{
    return finish(QStringLiteral("select S_SaleSlave.SaleSlaveAmount as SaleSlaveAmount, "
                                 "S_SaleSlave.SaleSlaveMoney as SaleSlaveMoney"),
        kLines, conditions(filter));
}

QStringList sumFields()
{
    return {QStringLiteral("SaleSlaveAmount"), QStringLiteral("SaleSlaveMoney")};
}

Statement summary(const Filter& filter)
{
    // Summed per goods item first, then named: one look-up per goods item, not per line. "+" keeps SQLite from
    // walking the goods index for the grouping and looking every line up from it: a scan and a sort take a fraction
    // of that.
    const Statement sums = finish(QStringLiteral("select S_SaleSlave.GoodsLibId as id, "
                                                 "sum(S_SaleSlave.SaleSlaveAmount) as amount, "
                                                 "sum(S_SaleSlave.SaleSlaveMoney) as money"),
        kLines, conditions(filter), QStringLiteral(" group by +S_SaleSlave.GoodsLibId"));
    return {QStringLiteral("select s.id as GoodsLibId, g.GoodsNo as GoodsNo, "
                           "case when g.GoodsLibId is null then '%1' else g.GoodsName end as GoodsName, "
                           "g.StrDef1 as GoodsSize, s.amount as SUMAMOUNT, s.money as SUMMONEY from (%2) s "
                           "left join S_GoodsLib g on g.GoodsLibId = s.id")
                .arg(missingLabel(), sums.sql),
        sums.values};
}

QString summaryOrder()
{
    return QStringLiteral("GoodsNo, GoodsName");
}

bool directoryExists(const QSqlDatabase& db, const QString& name, QString* error)
{
    return !Db::scalar(
        db, QStringLiteral("select 1 from S_ClassType where nodeName = ? limit 1"), {name.trimmed()}, error)
                .isNull();
}

} // namespace SaleLineQuery
