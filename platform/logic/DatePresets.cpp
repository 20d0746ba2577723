/*
 * Turns a button caption into an inclusive pair of days by exact comparison, with the current day
 * passed in rather than read from the clock, so equal arguments give equal ranges.
 */
#include "platform/logic/DatePresets.h"

namespace DatePresets {

std::optional<QPair<QDate, QDate>> range(const QString& caption, const QDate& today)
{
    const auto week = [](const QDate& day) {
        // dayOfWeek counts Monday as 1 and Sunday as 7, so a Wednesday (3) steps back 2 days and a
        // Sunday 6.
        const QDate monday = day.addDays(1 - day.dayOfWeek());
        return qMakePair(monday, monday.addDays(6));
    };
    const auto month = [](const QDate& day) {
        const QDate first(day.year(), day.month(), 1);
        // The day before the next month's first handles month lengths and leap years: 2024-02-01
        // gives 2024-02-29.
        return qMakePair(first, first.addMonths(1).addDays(-1));
    };
    const auto year = [](int y) { return qMakePair(QDate(y, 1, 1), QDate(y, 12, 31)); };
    if (caption == QStringLiteral("今天"))
        return qMakePair(today, today);
    if (caption == QStringLiteral("本周"))
        return week(today);
    if (caption == QStringLiteral("上周"))
        return week(today.addDays(-7));
    if (caption == QStringLiteral("本月"))
        return month(today);
    // From 2024-03-31 this passes 2024-02-01 to month; January steps into December of the year
    // before.
    if (caption == QStringLiteral("上月"))
        return month(QDate(today.year(), today.month(), 1).addMonths(-1));
    if (caption == QStringLiteral("今年") || caption == QStringLiteral("本年"))
        return year(today.year());
    if (caption == QStringLiteral("去年") || caption == QStringLiteral("上年"))
        return year(today.year() - 1);
    if (caption == QStringLiteral("明天"))
        return qMakePair(today.addDays(1), today.addDays(1));
    if (caption == QStringLiteral("下周"))
        return week(today.addDays(7));
    if (caption == QStringLiteral("下月"))
        return month(QDate(today.year(), today.month(), 1).addMonths(1));
    // Callers must test the second date with isValid before using it as a bound.
    if (caption == QStringLiteral("明天及以后"))
        return qMakePair(today.addDays(1), QDate());
    return std::nullopt;
}

} // namespace DatePresets
