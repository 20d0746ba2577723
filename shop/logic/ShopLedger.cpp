#include "shop/logic/ShopLedger.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"

namespace ShopLedger {

QString missingCostSql(const QString& line)
{
    return QStringLiteral("sswr(coalesce(%1.srefDef1, 0)) = 0").arg(line);
}

bool recomputeProfit(const QSqlDatabase& db, const QString& saleNumbers, const QVariantList& values, QString* error)
{
    if (!registerMoneyFunctions(db)) {
        if (error)
            *error = QStringLiteral("数据库未连接。");
        return false;
    }
    const QString sql = QStringLiteral(
        "update S_SaleMaster set "
        "mrefDef1 = (select sswr(coalesce(sum(coalesce(l.SaleSlaveMoney, 0) "
        "- coalesce(l.SaleSlaveAmount, 0) * coalesce(l.srefDef1, 0)), 0)) from S_SaleSlave l "
        "where l.SaleNo = S_SaleMaster.SaleNo), "
        "mintDef1 = case when exists (select 1 from S_SaleSlave l where l.SaleNo = S_SaleMaster.SaleNo and %1) "
        "then 0 else -1 end "
        "where SaleNo in (%2)")
                            .arg(missingCostSql(QStringLiteral("l")), saleNumbers);
    return Db::exec(db, sql, values, error);
}

BackfillResult backfillCost(const QSqlDatabase& db, int goodsLibId, double cost)
{
    BackfillResult result;
    if (!registerMoneyFunctions(db)) {
        result.error = QStringLiteral("数据库未连接。");
        return result;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return result;
    }
    // The sales to recompute are those that had such a line before the lines change.
    if (!Db::exec(db, QStringLiteral("create temp table if not exists ledger_sales (SaleNo text primary key)"), {},
            &result.error)
        || !Db::exec(db, QStringLiteral("delete from temp.ledger_sales"), {}, &result.error)
        || !Db::exec(db,
            QStringLiteral("insert or ignore into temp.ledger_sales (SaleNo) "
                           "select distinct SaleNo from S_SaleSlave where GoodsLibId = ? and %1")
                .arg(missingCostSql()),
            {goodsLibId}, &result.error))
        return result;
    result.sales = Db::scalar(db, QStringLiteral("select count(*) from temp.ledger_sales")).toInt();
    QSqlQuery update = Db::query(db,
        QStringLiteral("update S_SaleSlave set srefDef1 = ? where GoodsLibId = ? and %1").arg(missingCostSql()),
        {cost, goodsLibId}, &result.error);
    if (!result.error.isEmpty())
        return result;
    result.lines = update.numRowsAffected();
    if (!recomputeProfit(db, QStringLiteral("select SaleNo from temp.ledger_sales"), {}, &result.error))
        return result;
    Db::exec(db, QStringLiteral("delete from temp.ledger_sales"));
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace ShopLedger
