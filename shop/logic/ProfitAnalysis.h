#pragma once

#include "platform/logic/MoneyRule.h"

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

/** The sums of one run, exact and unrounded; a sum over an amount past what can be counted has no value. */
struct Figures
{
    ExactSum received; // R: receipts of sales
    ExactSum sales; // S: amounts of the sale lines
    ExactSum cost; // C: quantity × unit cost of the same lines
    ExactSum income; // I: other income
    ExactSum expenses; // P: every expense, unpaid ones too, fees of sales among them
    ExactSum stock; // K: stock × last purchase price of every goods item, now

    ExactSum grossProfit() const { return sales - cost; }
    ExactSum profit() const { return sales - cost + income - expenses; }
    ExactSum balance() const { return received + income - expenses; }
    /// The profit rate in percent, rounded to cents, as text ("12.5%"); "0" when there are no sales above 0, and
    /// ExactSum's text of a sum that could not be counted when sales or profit is one.
    QString rateText() const;
};

/// Runs the sums; false with the error text (the figures then hold what was summed before the failure).
bool run(const QSqlDatabase& db, const Range& range, Figures& figures, QString* error = nullptr);

} // namespace ProfitAnalysis
