/*
 * Gathers one purchase from the database into the data a bill layout prints. The purchase row is
 * read first, because its price format decides how the lines' prices are written. Rows become maps
 * with lower-case keys, and the variables are added last.
 */
#include "shop/logic/BuyBill.h"

#include "platform/logic/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace BuyBill {

namespace {

// The first column of a name wins, even when it is null: with the provider gone, the purchase's
// own gproviderid stays and the null one from the join is dropped.
void putRecord(QVariantMap& map, const QSqlQuery& q)
{
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
        const QString key = r.fieldName(i).toLower();
        if (!map.contains(key))
            map.insert(key, q.value(i));
    }
}

// Counts the characters after the first dot, at most 6: "0.000" gives 5 - 1 - 1 = 3, "0." gives 0,
// and a format without a dot or an empty one gives 2.
int decimalsOf(const QString& format)
{
    const int dot = int(format.indexOf(QLatin1Char('.')));
    return dot < 0 ? 2 : std::clamp(int(format.size()) - dot - 1, 0, 6);
}

} // namespace

std::optional<SaleBill::Data> load(const QSqlDatabase& db, const QString& buyNo, const QString& userName,
    const QVariantMap& company, int quantityDecimals, QString* error)
{
    SaleBill::Data data;
    // The purchase's own columns come first and win over the provider's of the same name.
    QSqlQuery master = Db::query(db,
        QStringLiteral("select m.*, coalesce(p.GProviderNo, '') || coalesce(p.GProviderName, '') as ProviderShow, "
                       "p.* from S_BuyMaster m left join S_GoodsProvider p on p.GProviderID = m.GProviderID "
                       "where m.BuyNo = ?"),
        {buyNo}, error);
    if (!master.next()) {
        // A database error already told is kept; this text is for a query that ran and found no
        // row.
        if (error && error->isEmpty())
            *error = QStringLiteral("该入库单已经不存在。");
        return std::nullopt;
    }
    putRecord(data.master, master);
    const int priceDecimals = decimalsOf(data.master.value(QStringLiteral("strdef1")).toString());
    QSqlQuery lines = Db::query(db,
        QStringLiteral("select l.*, g.StrDef1 as GoodsSize, g.* from S_BuySlave l left join S_GoodsLib g on "
                       "g.GoodsLibId = l.GoodsLibId "
                       "where l.BuyNo = ? order by l.BuySlaveID"),
        {buyNo}, error);
    if (error && !error->isEmpty())
        return std::nullopt;
    while (lines.next()) {
        QVariantMap line;
        putRecord(line, lines);
        // A null quantity is written as zero, "0.00" with two decimals.
        line.insert(QStringLiteral("quantitytext"),
            QString::number(line.value(QStringLiteral("buyslaveamount")).toDouble(), 'f', quantityDecimals));
        line.insert(QStringLiteral("pricetext"),
            QString::number(line.value(QStringLiteral("buyslaveprice")).toDouble(), 'f', priceDecimals));
        data.lines << line;
    }
    data.variables = company;
    data.variables.insert(QStringLiteral("logusername"), userName);
    const QString capital = SaleBill::capitalTotal(data.master.value(QStringLiteral("buymoney")));
    // Without a text for the total, an hzmoney from the company's variables stays as it is.
    if (!capital.isEmpty())
        data.variables.insert(QStringLiteral("hzmoney"), capital);
    return data;
}

} // namespace BuyBill
