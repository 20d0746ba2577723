#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

/**
 * The profit of a range of days: sales and the cost of the goods sold (one cost rule with the sale's own profit:
 * a missing cost counts as 0), other income, expenses, money received, and the stock's value now.
 */
namespace ProfitAnalysis {

struct Range
{
    QDate begin; // invalid: no bound
    QDate end;
    bool paidSalesOnly = false; // sales and cost of fully paid sales only
};

/** The sums of one run, unrounded. */
struct Figures
{
    double received = 0; // R: receipts of sales
    double sales = 0; // S: amounts of the sale lines
    double cost = 0; // C: quantity × unit cost of the same lines
    double income = 0; // I: other income
    double expenses = 0; // P: every expense, unpaid ones too, fees of sales among them
    double stock = 0; // K: stock × last purchase price of every goods item, now

    double grossProfit() const { return sales - cost; }
    double profit() const { return sales - cost + income - expenses; }
    double balance() const { return received + income - expenses; }
    /// The profit rate in percent, rounded to cents, as text ("12.5%"); "0" when there are no sales above 0.
    QString rateText() const;
};

/// Runs the sums; false with the error text (the figures then hold what was summed before the failure).
bool run(const QSqlDatabase& db, const Range& range, Figures& figures, QString* error = nullptr);

} // namespace ProfitAnalysis
