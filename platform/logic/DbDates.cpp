#include "platform/logic/DbDates.h"

#include <QRegularExpression>

namespace DbDates {

QString text(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString text(const QDate& day)
{
    return text(QDateTime(day, QTime(0, 0)));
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
    *out = day.isValid() && time.isValid() ? QDateTime(day, time) : QDateTime();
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
    return QDateTime(day, time);
}

QDateTime fromValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // A day number as Jet counts them: whole days since 1899-12-30, the fraction is the time.
        const double serial = value.toDouble();
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return base.addMSecs(qint64(serial * 86400000.0 + (serial >= 0 ? 0.5 : -0.5)));
    }
    default:
        return parse(value.toString());
    }
}

QVariant bind(const QDateTime& moment)
{
    return moment.isValid() ? QVariant(text(moment)) : QVariant(QMetaType::fromType<QString>());
}

QVariant bind(const QDate& day)
{
    return day.isValid() ? QVariant(text(day)) : QVariant(QMetaType::fromType<QString>());
}

} // namespace DbDates
