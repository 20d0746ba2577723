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
 * rounded once, by the money rule, when it is shown. The count is 128 bits wide: no number of terms a file can hold
 * overflows it. A term whose whole part does not fit 64 bits (2^63, about 9.2 × 10^18: more than a billion lines of
 * the largest amount the ledger takes add up to), or that is no number, cannot be counted: the sum then has no
 * value, and shows so instead of a figure. SQL sums the same way through sumSql().
 */
class ExactSum
{
public:
    static constexpr qint64 kUnitsPerOne = 1000000;

    ExactSum() = default;
    static ExactSum fromUnits(qint64 units);
    static ExactSum of(double amount);
    /// A sum as sumSql() answers it: null (no row had a value) is 0.
    static ExactSum fromSql(const QVariant& value);

    void add(double amount);
    ExactSum& operator+=(const ExactSum& other);
    ExactSum& operator-=(const ExactSum& other);
    friend ExactSum operator+(ExactSum a, const ExactSum& b) { return a += b; }
    friend ExactSum operator-(ExactSum a, const ExactSum& b) { return a -= b; }
    bool operator==(const ExactSum& other) const = default;

    /// False when a term could not be counted: the sum has no value.
    bool isCounted() const { return !m_uncounted; }
    /// The sum as a double; NaN when it could not be counted.
    double value() const;
    /// Rounded to `decimals` (0 to 6), halves away from zero: a total of 614938.575 gives "614938.58". A sum that
    /// could not be counted gives uncountedText().
    QString text(int decimals = 2) const;
    /// What a total shows in place of a figure when a term could not be counted.
    static QString uncountedText();

    /// An SQL aggregate summing `expression` in the same units: null when no row has a value, else what fromSql()
    /// reads (an integer of millionths, or a text when it does not fit 64 bits or could not be counted).
    static QString sumSql(const QString& expression);
    /// The value the aggregate of sumSql() answers for this sum.
    QVariant sqlValue() const;

private:
    __extension__ typedef __int128 Units;

    Units m_units = 0;
    bool m_uncounted = false;
};

/// Footer totals of a grid by field (or title), as a model's owner hands them over all at once.
using FooterTotals = QHash<QString, ExactSum>;

Q_DECLARE_METATYPE(ExactSum)
Q_DECLARE_METATYPE(FooterTotals)
