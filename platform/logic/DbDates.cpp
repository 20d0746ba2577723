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

QDateTime parse(const QString& input)
{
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
