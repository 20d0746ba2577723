#include "platform/logic/MoneyRule.h"

#include <QVariant>

#include <cmath>

static_assert(sizeof(long double) > sizeof(double), "the money rule needs the 80-bit extended type");

namespace MoneyRule {

double round(double r)
{
    // The scaling and the half are added in extended precision, then rounded once to a double:
    // 2.675 gives 2.68 and 1.005 gives 1.00, as their double values lie above and below the half.
    const long double scaled = static_cast<long double>(r) * 100.0L;
    const double shifted = static_cast<double>(r >= 0 ? scaled + 0.5L : scaled - 0.5L);
    // Beyond 2^63 cents a double holds no fractions any more; it is its own rounding.
    if (!std::isfinite(shifted) || std::fabs(shifted) >= 9.2e18)
        return r;
    const auto cents = static_cast<long long>(shifted);
    return static_cast<double>(cents) / 100.0;
}

QString text(double amount)
{
    // On the amount's decimal figure, as a total is shown: a cell and the total of that one cell read the same.
    if (!std::isfinite(amount) || std::fabs(amount) >= 9.2e12)
        return QString::number(amount, 'f', 2);
    return ExactSum::of(amount).text(2);
}

QString text(const QVariant& amount)
{
    return amount.isNull() || !amount.isValid() ? QString() : text(amount.toDouble());
}

} // namespace MoneyRule

namespace {

// As SQLite's round(x) does it, so that a sum here and one in SQL agree to the unit.
qint64 unitsOf(double amount)
{
    const double scaled = amount * double(ExactSum::kUnitsPerOne);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return 0;
    return static_cast<qint64>(scaled + (scaled < 0 ? -0.5 : 0.5));
}

} // namespace

ExactSum ExactSum::fromUnits(qint64 units)
{
    ExactSum s;
    s.m_units = units;
    return s;
}

ExactSum ExactSum::of(double amount)
{
    return fromUnits(unitsOf(amount));
}

void ExactSum::add(double amount)
{
    m_units += unitsOf(amount);
}

ExactSum& ExactSum::operator+=(const ExactSum& other)
{
    m_units += other.m_units;
    return *this;
}

double ExactSum::value() const
{
    return double(m_units) / double(kUnitsPerOne);
}

QString ExactSum::text(int decimals) const
{
    decimals = qBound(0, decimals, 6);
    qint64 step = 1;
    for (int i = decimals; i < 6; ++i)
        step *= 10;
    const bool negative = m_units < 0;
    // Halves away from zero, on the exact figure.
    const quint64 magnitude = negative ? quint64(-(m_units + 1)) + 1 : quint64(m_units);
    const quint64 rounded = (magnitude + quint64(step) / 2) / quint64(step);
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    QString t = QString::number(rounded / quint64(scale));
    if (decimals > 0)
        t += QLatin1Char('.') + QStringLiteral("%1").arg(rounded % quint64(scale), decimals, 10, QLatin1Char('0'));
    return negative && rounded != 0 ? QLatin1Char('-') + t : t;
}

QString ExactSum::sumSql(const QString& expression)
{
    return QStringLiteral("sum(cast(round((%1) * %2) as integer))").arg(expression).arg(kUnitsPerOne);
}
