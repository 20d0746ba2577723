#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

class QVariant;

/** The money rule of every amount the shop computes, shows or sums: two decimals, halves away from zero. */
namespace MoneyRule {

/// Rounds to two decimals, halves away from zero, as seen through the double value of the amount (what the ledger
/// stores: SSWR).
double round(double r);
/// An amount as money is shown, two decimals by the rule on its decimal figure (its nearest millionth), as a total
/// is shown (ExactSum): "110.68" for 110.675, "3.70" for 3.695, "0.00" for -0.001.
QString text(double amount);
/// The same for a stored value; empty for null.
QString text(const QVariant& amount);

} // namespace MoneyRule

/**
 * A sum kept exactly in millionths, whatever the order of its terms: each term counts as its nearest millionth, so
 * amounts of up to six decimals (money, quantities, quantity × cost) add without rounding noise, and the total is
 * rounded once, by the money rule, when it is shown. SQL sums the same way through sumSql().
 */
class ExactSum
{
public:
    static constexpr qint64 kUnitsPerOne = 1000000;

    ExactSum() = default;
    static ExactSum fromUnits(qint64 units);
    static ExactSum of(double amount);

    void add(double amount);
    ExactSum& operator+=(const ExactSum& other);
    bool operator==(const ExactSum& other) const = default;

    qint64 units() const { return m_units; }
    double value() const;
    /// Rounded to `decimals` (0 to 6), halves away from zero: a total of 614938.575 gives "614938.58".
    QString text(int decimals = 2) const;

    /// An SQL aggregate summing `expression` in the same units (an integer; null when no row has a value).
    static QString sumSql(const QString& expression);

private:
    qint64 m_units = 0;
};

/// Footer totals of a grid by field (or title), as a model's owner hands them over all at once.
using FooterTotals = QHash<QString, ExactSum>;

Q_DECLARE_METATYPE(ExactSum)
Q_DECLARE_METATYPE(FooterTotals)
