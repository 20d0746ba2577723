#include "platform/logic/MoneyRule.h"

#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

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
    const ExactSum exact = ExactSum::of(amount);
    return exact.isCounted() ? exact.text(2) : QString::number(amount, 'f', 2);
}

QString text(const QVariant& amount)
{
    return amount.isNull() || !amount.isValid() ? QString() : text(amount.toDouble());
}

} // namespace MoneyRule

namespace {

const QString kUncountedSql = QStringLiteral("uncounted");

__extension__ typedef unsigned __int128 Magnitude;
__extension__ typedef __int128 Wide;

// The nearest millionth of a term's exact value, halves away from zero; none when its whole part does not fit 64
// bits, or it is no number.
std::optional<Wide> unitsOf(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 9223372036854775808.0)
        return std::nullopt;
    if (amount == 0)
        return Wide(0);
    // |amount| = mantissa × 2^exponent exactly, the mantissa of 53 bits.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(amount), &exponent);
    const auto mantissa = static_cast<Magnitude>(std::ldexp(fraction, 53));
    exponent -= 53;
    const Magnitude scaled = mantissa * Magnitude(ExactSum::kUnitsPerOne);
    Magnitude units = 0;
    if (exponent >= 0)
        units = scaled << exponent; // below 2^63 × 10^6
    else if (exponent > -100)
        units = (scaled + (Magnitude(1) << (-exponent - 1))) >> -exponent;
    return amount < 0 ? -Wide(units) : Wide(units);
}

// The decimal digits of a magnitude, at least `least` of them.
QString digitsOf(Magnitude magnitude, int least = 1)
{
    QString digits;
    while (magnitude > 0 || digits.size() < least) {
        digits.prepend(QLatin1Char(char('0' + int(magnitude % 10))));
        magnitude /= 10;
    }
    return digits;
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
    ExactSum s;
    s.add(amount);
    return s;
}

ExactSum ExactSum::fromSql(const QVariant& value)
{
    ExactSum s;
    if (value.isNull() || !value.isValid())
        return s;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return fromUnits(value.toLongLong());
    default:
        break;
    }
    // Millionths beyond 64 bits come as their digits.
    const QString digits = value.toString();
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const qsizetype first = negative ? 1 : 0;
    bool read = digits.size() > first && digits.size() - first <= 38;
    Units units = 0;
    for (qsizetype i = first; read && i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        read = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        units = units * 10 + (c.unicode() - '0');
    }
    if (!read) {
        s.m_uncounted = true;
        return s;
    }
    s.m_units = negative ? -units : units;
    return s;
}

void ExactSum::add(double amount)
{
    const std::optional<Wide> units = unitsOf(amount);
    if (units)
        m_units += *units;
    else
        m_uncounted = true;
}

ExactSum& ExactSum::operator+=(const ExactSum& other)
{
    m_units += other.m_units;
    m_uncounted = m_uncounted || other.m_uncounted;
    return *this;
}

ExactSum& ExactSum::operator-=(const ExactSum& other)
{
    m_units -= other.m_units;
    m_uncounted = m_uncounted || other.m_uncounted;
    return *this;
}

double ExactSum::value() const
{
    if (m_uncounted)
        return std::numeric_limits<double>::quiet_NaN();
    // Whole units and millionths apart, so that a sum of many digits keeps its cents.
    const Units whole = m_units / kUnitsPerOne;
    return double(whole) + double(m_units - whole * kUnitsPerOne) / double(kUnitsPerOne);
}

QString ExactSum::text(int decimals) const
{
    if (m_uncounted)
        return uncountedText();
    decimals = qBound(0, decimals, 6);
    Units step = 1;
    for (int i = decimals; i < 6; ++i)
        step *= 10;
    const bool negative = m_units < 0;
    // Halves away from zero, on the exact figure.
    const Magnitude magnitude = negative ? Magnitude(-m_units) : Magnitude(m_units);
    const Magnitude rounded = (magnitude + Magnitude(step) / 2) / Magnitude(step);
    // The whole part and the decimals, each with its leading zeros.
    const QString digits = digitsOf(rounded, decimals + 1);
    const QString t = decimals > 0 ? digits.left(digits.size() - decimals) + QLatin1Char('.') + digits.right(decimals)
                                   : digits;
    return negative && rounded != 0 ? QLatin1Char('-') + t : t;
}

QString ExactSum::uncountedText()
{
    return QStringLiteral("数额过大");
}

QString ExactSum::sumSql(const QString& expression)
{
    return QStringLiteral("exactsum(%1)").arg(expression);
}

QVariant ExactSum::sqlValue() const
{
    if (m_uncounted)
        return kUncountedSql;
    if (m_units >= std::numeric_limits<qint64>::min() && m_units <= std::numeric_limits<qint64>::max())
        return qint64(m_units);
    const bool negative = m_units < 0;
    const QString digits = digitsOf(negative ? Magnitude(-m_units) : Magnitude(m_units));
    return negative ? QLatin1Char('-') + digits : digits;
}
