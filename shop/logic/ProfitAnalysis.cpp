/*
 * Computes the figures of a profit report from the receipts, sale lines, other income, expenses
 * and goods tables. Each figure is summed in SQL as exact units and turned back into an ExactSum,
 * so nothing is rounded until rateText formats the percentage. run fills the figures one query
 * after another and stops at the first failure.
 */
#include "shop/logic/ProfitAnalysis.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/MoneyRule.h"
#include "shop/logic/ShopLedger.h"
#include "shop/logic/ShopSql.h"

#include <QLocale>

namespace ProfitAnalysis {

namespace {

// An exact sum in SQL (ExactSum's units), 0 when no row has a value: each figure here is the figure a grid's footer
// shows for the same rows.
QString exactSum(const QString& expression)
{
    return QStringLiteral("coalesce(%1, 0)").arg(ExactSum::sumSql(expression));
}

ExactSum amount(const QVariant& units)
{
    return ExactSum::fromSql(units);
}

// The sum of a statement's first column, 0 when empty; false on a database error.
bool sum(const QSqlDatabase& db, const ShopSql::Statement& s, ExactSum& out, QString* error)
{
    // The error pointer may be null, so failure is detected through a local string.
    QString failure;
    QSqlQuery q = Db::query(db, s.sql, s.values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    out = q.next() ? amount(q.value(0)) : ExactSum();
    return true;
}

ShopSql::Statement dated(const QString& select, const QString& column, const Range& range)
{
    // The always-true condition gives dayRange and later conditions a where clause to extend.
    ShopSql::Statement s {select + QStringLiteral(" where 1 = 1"), {}};
    s.dayRange(column, range.begin, range.end);
    return s;
}

} // namespace

QString Figures::rateText() const
{
    // Tested before value() is used, since an uncounted sum has no value to divide.
    if (!sales.isCounted() || !profit().isCounted())
        return ExactSum::uncountedText();
    // Also keeps the division below from meeting zero or negative sales.
    if (!(sales.value() > 0))
        return QStringLiteral("0");
    // Sales of 300 and a profit of 100 give 33.333…, shown as 33.33%.
    const double rate = SSWR(profit().value() * 100 / sales.value());
    // The shortest form drops trailing zeros, so 12.50 appears as 12.5%.
    return QString::number(rate, 'g', QLocale::FloatingPointShortest) + QLatin1Char('%');
}

bool run(const QSqlDatabase& db, const Range& range, Figures& f, QString* error)
{
    // Receipts are bounded by their own date, not by the date of the sale they belong to, so
    // received and sales can cover different sales.
    if (!sum(db,
            dated(QStringLiteral("select %1 from S_RECIEVELIST").arg(exactSum(QStringLiteral("RECIEVEMONEY"))),
                QStringLiteral("RECIEVEDATE"), range),
            f.received, error))
        return false;
    // The lines alone carry money and cost: a line whose goods item is gone still counts.
    ShopSql::Statement lines = dated(
        QStringLiteral("select %1, %2 from S_SaleSlave l "
                       "join S_SaleMaster m on m.SaleNo = l.SaleNo")
            .arg(exactSum(QStringLiteral("l.SaleSlaveMoney")), exactSum(ShopLedger::lineCostSql(QStringLiteral("l")))),
        QStringLiteral("m.SaleDate"), range);
    // Narrows only sales and cost; receipts, income and expenses keep all their rows in the range.
    if (range.paidSalesOnly)
        lines.where(ShopSql::notBlank(QStringLiteral("m.SendDate")));
    QString failure;
    QSqlQuery q = Db::query(db, lines.sql, lines.values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    // Sales and cost come from one query, so both cover exactly the same lines.
    if (q.next()) {
        f.sales = amount(q.value(0));
        f.cost = amount(q.value(1));
    } else {
        f.sales = f.cost = ExactSum();
    }
    // The && chain skips the remaining queries after a failure, leaving their figures untouched.
    // The stock query takes no dates because it values what is there now; a missing stock or price
    // makes that item count 0.
    return sum(db,
               dated(QStringLiteral("select %1 from S_IncomeList").arg(exactSum(QStringLiteral("IncomeMoney"))),
                   QStringLiteral("IncomeDate"), range),
               f.income, error)
        && sum(db,
            dated(QStringLiteral("select %1 from S_PayoutList").arg(exactSum(QStringLiteral("PayoutMoney"))),
                QStringLiteral("PayoutDate"), range),
            f.expenses, error)
        && sum(db,
            {QStringLiteral("select %1 from S_GoodsLib")
                    .arg(exactSum(QStringLiteral("coalesce(GoodsStock, 0) * coalesce(LastPrice, 0)"))),
                {}},
            f.stock, error);
}

} // namespace ProfitAnalysis
