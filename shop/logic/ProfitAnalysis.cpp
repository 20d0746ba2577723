#include "shop/logic/ProfitAnalysis.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "shop/logic/ShopLedger.h"
#include "shop/logic/ShopSql.h"

#include <QLocale>

namespace ProfitAnalysis {

namespace {

// The sum of a statement's first column, 0 when empty; false on a database error.
bool sum(const QSqlDatabase& db, const ShopSql::Statement& s, double& out, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db, s.sql, s.values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    out = q.next() ? q.value(0).toDouble() : 0.0;
    return true;
}

ShopSql::Statement dated(const QString& select, const QString& column, const Range& range)
{
    ShopSql::Statement s {select + QStringLiteral(" where 1 = 1"), {}};
    s.dayRange(column, range.begin, range.end);
    return s;
}

} // namespace

QString Figures::rateText() const
{
    if (!(sales > 0))
        return QStringLiteral("0");
    const double rate = SSWR(profit() * 100 / sales);
    return QString::number(rate, 'g', QLocale::FloatingPointShortest) + QLatin1Char('%');
}

bool run(const QSqlDatabase& db, const Range& range, Figures& f, QString* error)
{
    if (!sum(db,
            dated(QStringLiteral("select coalesce(sum(RECIEVEMONEY), 0) from S_RECIEVELIST"),
                QStringLiteral("RECIEVEDATE"), range),
            f.received, error))
        return false;
    // The lines alone carry money and cost: a line whose goods item is gone still counts.
    ShopSql::Statement lines = dated(QStringLiteral("select coalesce(sum(l.SaleSlaveMoney), 0), "
                                                    "coalesce(sum(%1), 0) from S_SaleSlave l "
                                                    "join S_SaleMaster m on m.SaleNo = l.SaleNo")
                                         .arg(ShopLedger::lineCostSql(QStringLiteral("l"))),
        QStringLiteral("m.SaleDate"), range);
    if (range.paidSalesOnly)
        lines.where(ShopSql::notBlank(QStringLiteral("m.SendDate")));
    QString failure;
    QSqlQuery q = Db::query(db, lines.sql, lines.values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    if (q.next()) {
        f.sales = q.value(0).toDouble();
        f.cost = q.value(1).toDouble();
    } else {
        f.sales = f.cost = 0;
    }
    return sum(db,
               dated(QStringLiteral("select coalesce(sum(IncomeMoney), 0) from S_IncomeList"),
                   QStringLiteral("IncomeDate"), range),
               f.income, error)
        && sum(db,
            dated(QStringLiteral("select coalesce(sum(PayoutMoney), 0) from S_PayoutList"),
                QStringLiteral("PayoutDate"), range),
            f.expenses, error)
        && sum(db,
            {QStringLiteral(
                 "select coalesce(sum(coalesce(GoodsStock, 0) * coalesce(LastPrice, 0)), 0) from S_GoodsLib"),
                {}},
            f.stock, error);
}

} // namespace ProfitAnalysis
