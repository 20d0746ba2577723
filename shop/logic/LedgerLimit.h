#pragma once

#include <QList>
#include <QString>

/**
 * The largest quantity, price or amount the ledger takes, and the largest line (quantity × price) or total of an
 * entry made of them. Every sum counts its terms to the exact millionth (ExactSum); a double holds a value of six
 * decimals that exactly only below 2^32 (about 4.29 × 10^9), and 10^9 is the round figure under it. Sums count in
 * 128 bits, so no number of such values a file can hold overflows them.
 */
namespace LedgerLimit {

inline constexpr double kLargest = 1e9;

/// Whether the ledger holds `value`: a number no further from 0 than kLargest.
bool holds(double value);
/// The largest value as messages name it ("1000000000").
QString largestText();

/// Why a typed `value` of `what` ("销售数量") is refused, empty when the ledger holds it:
/// "销售数量不能超过1000000000。"
QString refusal(const QString& what, double value);
/// The same for a line or total that a typed value makes, naming what it would be:
/// "这一行的销售金额将是94498591271544.00，不能超过1000000000。"
QString resultRefusal(const QString& what, double value);
/// Why the ledger cannot hold an amount `money` of `what` ("收款金额") that joins others summing to `others`: the
/// amount itself, then the sum with it (`totalName`); empty when it can.
QString amongRefusal(const QString& what, double money, const QString& totalName, double others);

/** What a saved line holds of the limits: its quantity, price and amount. */
struct Line
{
    double quantity = 0;
    double price = 0;
    double money = 0;
};
/// Why an entry's lines cannot be saved, empty when the ledger holds them: a quantity, price or amount (`moneyName`)
/// of a line, then the total (`totalName`). Lines come to the save by other ways than typing too (a price on file,
/// a scanner's count).
QString linesRefusal(const QList<Line>& lines, const QString& moneyName, const QString& totalName);

} // namespace LedgerLimit
