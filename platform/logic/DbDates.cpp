#include "platform/logic/DbDates.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace DbDates {

QDateTime local(const QDate& day, const QTime& time)
{
    const QDateTime moment(day, time);
    if (moment.isValid() || !day.isValid() || !time.isValid())
        return moment;
    // The clocks skipped this reading: it keeps its date and time, at the offset in force before the jump.
    return QDateTime(day, time, Qt::OffsetFromUTC, day.startOfDay().addSecs(-1).offsetFromUtc());
}

QDateTime reading(const QDateTime& moment)
{
    // A local QDateTime built on a reading the clocks skipped is invalid, yet keeps its date and time.
    return moment.isValid() ? moment : local(moment.date(), moment.time());
}

qint64 clockSecsTo(const QDateTime& from, const QDateTime& to)
{
    return (to.date().toJulianDay() - from.date().toJulianDay()) * 86400
        + (to.time().msecsSinceStartOfDay() - from.time().msecsSinceStartOfDay()) / 1000;
}

QDateTime addClockSecs(const QDateTime& moment, qint64 secs)
{
    if (!moment.date().isValid() || !moment.time().isValid())
        return {};
    const QDateTime clock = QDateTime(moment.date(), moment.time(), QTimeZone::utc()).addSecs(secs);
    return local(clock.date(), clock.time());
}

QString text(const QDateTime& moment)
{
    return reading(moment).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString text(const QDate& day)
{
    return text(local(day, QTime(0, 0)));
}

namespace {
// The stored form "yyyy-MM-dd HH:mm:ss" (or its first ten characters), read without a regular expression.
bool parseStored(const QString& t, QDateTime* out)
{
    const auto digits = [&](int from, int count, int* value) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *value = v;
        return true;
    };
    if ((t.size() != 19 && t.size() != 10) || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return false;
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d))
        return false;
    if (t.size() == 19
        && (t[10] != QLatin1Char(' ') || t[13] != QLatin1Char(':') || t[16] != QLatin1Char(':') || !digits(11, 2, &h)
            || !digits(14, 2, &mi) || !digits(17, 2, &s)))
        return false;
    const QDate day(y, mo, d);
    const QTime time(h, mi, s);
    *out = day.isValid() && time.isValid() ? local(day, time) : QDateTime();
    return true;
}
} // namespace

QDateTime parse(const QString& input)
{
    QDateTime stored;
    if (parseStored(input, &stored))
        return stored;
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"));
    const auto m = re.match(input);
    if (!m.hasMatch())
        return {};
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return {};
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return {};
    }
    return local(day, time);
}

QDateTime fromDayNumber(double serial)
{
    // Jet's range, 100-01-01 to 9999-12-31.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        return {};
    // The whole days give the date and the fraction the time of day, before 1899-12-30 too (-1.25 is
    // 1899-12-29 06:00): counted on the calendar, not as time elapsed since a local midnight of 1899.
    const double whole = std::trunc(serial);
    qint64 ms = std::llround(std::fabs(serial - whole) * 86400000.0);
    QDate day = QDate(1899, 12, 30).addDays(qint64(whole));
    if (ms >= 86400000) {
        day = day.addDays(1);
        ms -= 86400000;
    }
    return local(day, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDateTime fromValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return reading(value.toDateTime());
    case QMetaType::QDate:
        return local(value.toDate(), QTime(0, 0));
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return fromDayNumber(value.toDouble());
    default:
        return parse(value.toString());
    }
}

QVariant bind(const QDateTime& moment)
{
    const QDateTime value = reading(moment);
    return value.isValid() ? QVariant(text(value)) : QVariant(QMetaType::fromType<QString>());
}

QVariant bind(const QDate& day)
{
    return day.isValid() ? QVariant(text(day)) : QVariant(QMetaType::fromType<QString>());
}

} // namespace DbDates
