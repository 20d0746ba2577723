#include "shop/logic/SaleLineQuery.h"

#include "platform/logic/Database.h"
#include "shop/logic/ShopLedger.h"
#include "shop/logic/ShopSql.h"

namespace SaleLineQuery {

namespace {

const QString kFrom
    = QStringLiteral(" from S_SaleSlave join S_SaleMaster on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
                     "left join S_GoodsLib on S_GoodsLib.GoodsLibId = S_SaleSlave.GoodsLibId "
                     "left join S_CustomInfo on S_CustomInfo.CustomId = S_SaleMaster.CustomID where 1 = 1");

ShopSql::Statement conditions(const Filter& f)
{
    ShopSql::Statement s;
    if (f.greenOnly) {
        s.where(ShopLedger::missingCostSql());
        return s;
    }
    if (f.goodsLibId != 0)
        s.where(QStringLiteral("S_SaleSlave.GoodsLibId = ?"), {f.goodsLibId});
    if (!f.directory.trimmed().isEmpty()) {
        s.where(QStringLiteral("S_CustomInfo.nodeId in (with recursive d(id) as "
                               "(select ClassId from S_ClassType where nodeName = ? "
                               "union select t.ClassId from S_ClassType t join d on t.prentId = d.id) "
                               "select id from d)"),
            {f.directory.trimmed()});
    }
    s.dayRange(QStringLiteral("S_SaleMaster.SaleDate"), f.begin, f.end);
    s.contains(QStringLiteral("S_SaleMaster.SaleRemark"), f.saleRemark);
    s.contains(QStringLiteral("S_GoodsLib.GoodsName"), f.goodsName);
    s.contains(QStringLiteral("S_SaleSlave.SaleSlaveRemark"), f.lineRemark);
    s.contains(QStringLiteral("S_GoodsLib.GoodsNo"), f.goodsNo);
    s.contains(QStringLiteral("S_CustomInfo.CustomName"), f.customName);
    s.contains(QStringLiteral("S_CustomInfo.CustomCompany"), f.company);
    s.contains(QStringLiteral("S_CustomInfo.ContactTel"), f.phone);
    s.contains(QStringLiteral("S_CustomInfo.mobileNo"), f.mobile);
    s.contains(QStringLiteral("S_SaleMaster.StrDef2"), f.salesperson);
    s.contains(QStringLiteral("S_CustomInfo.MyField1"), f.myField1);
    if (f.sales) {
        const SalesList::Statement list = SalesList::select(*f.sales);
        s.where(QStringLiteral("S_SaleMaster.SaleNo in (select SaleNo from (%1))").arg(list.sql), list.values);
    }
    return s;
}

Statement finish(const QString& select, const ShopSql::Statement& where, const QString& tail = {})
{
    return {select + kFrom + where.sql + tail, where.values};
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
    return finish(select, conditions(filter));
}

QString linesOrder()
{
    return QStringLiteral("SaleDate DESC");
}

Statement lineSums(const Filter& filter)
{
    return finish(QStringLiteral("select count(*), coalesce(sum(S_SaleSlave.SaleSlaveAmount), 0), "
                                 "coalesce(sum(S_SaleSlave.SaleSlaveMoney), 0)"),
        conditions(filter));
}

Statement summary(const Filter& filter)
{
    return finish(QStringLiteral("select S_SaleSlave.GoodsLibId as GoodsLibId, max(S_GoodsLib.GoodsNo) as GoodsNo, "
                                 "coalesce(max(S_GoodsLib.GoodsName), '%1') as GoodsName, "
                                 "max(S_GoodsLib.StrDef1) as GoodsSize, "
                                 "sum(S_SaleSlave.SaleSlaveAmount) as SUMAMOUNT, "
                                 "sum(S_SaleSlave.SaleSlaveMoney) as SUMMONEY")
                      .arg(missingLabel()),
        conditions(filter), QStringLiteral(" group by S_SaleSlave.GoodsLibId"));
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
