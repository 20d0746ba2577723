/*
 * Works out what the choice of a next-contact time needs: the date, the bar's state, the count of
 * reminders already on that day and the warning texts. The count comes from two queries, one in
 * which SQL decides whether an event falls on the day and one whose repeat rules are checked row
 * by row. That count and the stored settings are then handed to warnings, which does no reading of
 * its own.
 */
#include "followup/logic/NextContact.h"

#include "followup/logic/Reminders.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/IniFile.h"

#include <QSqlQuery>

namespace NextContact {

namespace {
const QString kSection = QStringLiteral("HISSETUP");
} // namespace

QDateTime quickDate(const QDate& base, int days)
{
    return QDateTime(base.addDays(days), QTime(9, 0));
}

Interval interval(const QDateTime& recordDate, const QDateTime& nextTime)
{
    Interval bar;
    // Missing or reversed dates leave the bar at its defaults: maximum 30, position 0, nothing
    // ticked.
    if (!recordDate.isValid() || !nextTime.isValid() || recordDate > nextTime)
        return bar;
    // Whole days, counted on the calendar so that a clock change does not take one away.
    qint64 days = recordDate.date().daysTo(nextTime.date());
    // The last day counts only when its full 24 hours are reached: from the 3rd at 10:00 to the
    // 10th at 09:00 is 6 days, at 10:00 it is 7 and the second choice is ticked.
    if (nextTime.time() < recordDate.time())
        --days;
    if (days < 366) {
        for (int i = 0; i < int(kQuickChoices.size()); ++i) {
            if (kQuickChoices[std::size_t(i)].days == days)
                bar.ticked = i;
        }
        bar.maximum = 365;
    } else {
        // Beyond 365 days the scale grows with the value, so the position stands at its end.
        bar.maximum = int(days);
    }
    bar.position = int(days);
    return bar;
}

Settings Settings::read(const QString& path)
{
    const IniFile ini(path);
    Settings s;
    s.num = ini.readInteger(kSection, QStringLiteral("NUM"), 0);
    s.sat = ini.readBool(kSection, QStringLiteral("SAT"), false);
    s.sun = ini.readBool(kSection, QStringLiteral("SUN"), false);
    return s;
}

bool Settings::write(const QString& path) const
{
    IniFile ini(path);
    // The first write that returns false ends the chain, and the keys after it are not tried.
    return ini.writeInteger(kSection, QStringLiteral("NUM"), num) && ini.writeBool(kSection, QStringLiteral("SAT"), sat)
        && ini.writeBool(kSection, QStringLiteral("SUN"), sun);
}

int remindersOn(const QSqlDatabase& db, const QDate& day, int ownRecordId, QString* error)
{
    const QString first = DbDates::text(QDateTime(day, QTime(0, 0)));
    const QString last = DbDates::text(QDateTime(day, QTime(23, 59, 59)));
    const QString own = QString::number(ownRecordId);
    // Its placeholder comes first in both queries, so `own` must be bound first. The coalesce
    // calls matter: with a NULL field the negated test could become NULL and drop the event from
    // the count.
    const QString common
        = QStringLiteral("AlarmSet = 1 and ResourceID = (select ResourceID from Resources where Description = 'Admin') "
                         "and not (coalesce(UserField0, '') = '1' and coalesce(UserField1, '') = ?) ");
    QString err;
    // The values follow the placeholders in order, with first and last swapped for the repeating
    // events. The substr positions rely on dates stored as yyyy-MM-dd text. SQLite's %w gives
    // Sunday as the text 0, hence dayOfWeek modulo 7 bound as a string.
    const QVariant simple = Db::scalar(db,
        QStringLiteral("select count(*) from Events where ") + common
            + QStringLiteral("and ((coalesce(RepeatCode, 0) = 0 and StartTime >= ? and StartTime <= ?) "
                             "or (RepeatCode > 0 and StartTime <= ? and RepeatRangeEnd >= ? and ("
                             "(RepeatCode in (5, 6) and substr(StartTime, 6, 5) = ?) or RepeatCode = 1 "
                             "or (RepeatCode = 2 and strftime('%w', StartTime) = ?) "
                             "or (RepeatCode = 4 and substr(StartTime, 9, 2) = ?))))"),
        {own, first, last, last, first, day.toString(QStringLiteral("MM-dd")), QString::number(day.dayOfWeek() % 7),
            day.toString(QStringLiteral("dd"))},
        &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return -1;
    }
    int count = simple.toInt();
    // Monthly by week and every n days: few, made in the calendar by hand; their rules are worked out here.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select StartTime, RepeatCode, CustomInterval from Events where ") + common
            + QStringLiteral("and RepeatCode in (3, 7) and StartTime <= ? and RepeatRangeEnd >= ?"),
        {own, last, first}, &err);
    while (q.next()) {
        const QDate start = DbDates::fromValue(q.value(0)).date();
        if (!start.isValid())
            continue;
        if (q.value(1).toInt() == 7) {
            const int n = q.value(2).toInt();
            // Testing n first avoids a division by zero. With n = 3 an event from 1 May falls on
            // the 4th and the 7th.
            count += n > 0 && start.daysTo(day) % n == 0 ? 1 : 0;
        } else {
            // Code 3 needs both the same weekday and the same week of the month as the start.
            count
                += start.dayOfWeek() == day.dayOfWeek() && Reminders::weekOfMonth(day) == Reminders::weekOfMonth(start)
                ? 1
                : 0;
        }
    }
    // Discards the count made so far, so a failed second query gives -1 and not a partial number.
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return -1;
    }
    return count;
}

QStringList warnings(const Settings& settings, const QDate& day, const QString& shownDate, int remindersThatDay)
{
    QStringList texts;
    const QString dayText = settings.num > 0 ? day.toString(QStringLiteral("yyyy-MM-dd")) : shownDate;
    // Warns as soon as the day holds num reminders, before the new one is added. The -1 of a
    // failed count cannot reach a positive num.
    if (settings.num > 0 && remindersThatDay >= settings.num) {
        texts << dayText + QStringLiteral("已经有提醒") + QString::number(remindersThatDay)
                + QStringLiteral("条，超过了您设置的数量： ") + QString::number(settings.num);
    }
    if (settings.sat && day.dayOfWeek() == Qt::Saturday)
        texts << dayText + QStringLiteral("是星期六。");
    if (settings.sun && day.dayOfWeek() == Qt::Sunday)
        texts << dayText + QStringLiteral("是星期日。");
    return texts;
}

} // namespace NextContact
