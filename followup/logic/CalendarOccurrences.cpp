/*
 * Turns rows of the Events table into the dated appearances that calendar views draw, and loads or
 * updates single events. read() runs one query for one-off events and one for repeating ones; both
 * only narrow down the candidates, and expand() then decides which appearances overlap the
 * half-open range. The one-off query looks back only as far as the caller's longestDays, so
 * longestOneOff() has to be asked first and again after events change. View rows carry fewer
 * columns than loadEvent() fetches, so only a fully loaded event is fit for writeEvent(). No state
 * is kept between calls.
 */
#include "followup/logic/CalendarOccurrences.h"

#include "followup/logic/Reminders.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace CalendarOccurrences {

namespace {
// Returns false in every case, so that a caller can store the message and leave in one statement;
// a null `error` drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// An event can take this many steps before a range: more would be a loop that never ends.
constexpr int kMostSteps = 200000;

// eventOf() reads these by position, so a column added or moved here shifts its indices too.
const QString kColumns = QStringLiteral("RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, "
                                        "AllDayEvent, DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, "
                                        "SnoozeTime, RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, "
                                        "UserField1, UserField2, UserField3, UserField4, UserField5, UserField6, "
                                        "UserField7, UserField8, UserField9");

// What the views need of an event, in the order of viewEventOf().
const QString kViewColumns = QStringLiteral("RecordID, StartTime, EndTime, Description, Category, AllDayEvent, "
                                            "AlarmSet, RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, "
                                            "UserField4");

// Accepts both spellings of a flag: "true" in any letter case, or text that reads as a whole
// number other than 0. Null and other words count as false.
bool boolOf(const QVariant& v)
{
    if (v.isNull())
        return false;
    const QString text = v.toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0;
}

CalendarEvent eventOf(const QSqlQuery& q)
{
    CalendarEvent e;
    e.RecordID = q.value(0).toInt();
    e.StartTime = DbDates::fromValue(q.value(1));
    e.EndTime = DbDates::fromValue(q.value(2));
    e.ResourceID = q.value(3).toInt();
    e.Description = q.value(4).toString();
    e.Note = q.value(5).toString();
    e.Category = q.value(6).toInt();
    e.AllDayEvent = boolOf(q.value(7));
    e.AlarmWavPath = q.value(8).toString();
    e.AlarmSet = boolOf(q.value(9));
    e.AlarmAdv = q.value(10).toInt();
    e.AlarmAdvType = q.value(11).toInt();
    e.SnoozeTime = DbDates::fromValue(q.value(12));
    e.RepeatCode = q.value(13).toInt();
    e.RepeatRangeEnd = DbDates::fromValue(q.value(14));
    e.CustInterval = q.value(15).toInt();
    // Columns 16 to 25 are UserField0 to UserField9.
    for (int i = 0; i < 10; ++i)
        e.UserField[std::size_t(i)] = q.value(16 + i).toString();
    return e;
}

// The stored form "yyyy-MM-dd HH:mm:ss" (or its date) read without the general date reader: a month view reads
// thousands of rows.
QDateTime dateOf(const QVariant& value)
{
    // Only text takes the short way; values of other types go straight to DbDates::fromValue().
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString();
        const qsizetype n = t.size();
        // Gives -1 at the first character that is not a digit. No month, day, hour, minute or
        // second can be -1, so text broken there fails the validity test below and goes to the
        // general reader.
        const auto num = [&t](int from, int count) {
            int v = 0;
            for (int i = from; i < from + count; ++i) {
                const int digit = t[i].unicode() - '0';
                if (digit < 0 || digit > 9)
                    return -1;
                v = v * 10 + digit;
            }
            return v;
        };
        // The length is tested first because t[4] and t[7] may only be read when the text is long
        // enough. A bare date of 10 characters becomes midnight of that day.
        if ((n == 19 || n == 10) && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
            const QDate d(num(0, 4), num(5, 2), num(8, 2));
            const QTime time = n == 19 ? QTime(num(11, 2), num(14, 2), num(17, 2)) : QTime(0, 0);
            if (d.isValid() && time.isValid())
                return DbDates::local(d, time);
        }
    }
    return DbDates::fromValue(value);
}

// Fills only what kViewColumns selects; the other fields keep their defaults. Passing such an
// event to writeEvent() would overwrite its notes, sound path and alarm settings with those
// defaults.
CalendarEvent viewEventOf(const QSqlQuery& q)
{
    CalendarEvent e;
    e.RecordID = q.value(0).toInt();
    e.StartTime = dateOf(q.value(1));
    e.EndTime = dateOf(q.value(2));
    e.Description = q.value(3).toString();
    e.Category = q.value(4).toInt();
    e.AllDayEvent = boolOf(q.value(5));
    e.AlarmSet = boolOf(q.value(6));
    e.RepeatCode = q.value(7).toInt();
    e.RepeatRangeEnd = dateOf(q.value(8));
    e.CustInterval = q.value(9).toInt();
    // Columns 10 and 11 are UserField0 and UserField4, so the two constants have to be the indices
    // of those fields.
    e.UserField[std::size_t(Reminders::kUserFieldKind)] = q.value(10).toString();
    e.UserField[std::size_t(Reminders::kUserFieldLunarDate)] = q.value(11).toString();
    return e;
}

// The times come from the repetition, the rest from the event, so all repetitions share one
// RecordID. The values follow the member order of Occurrence.
Occurrence occurrenceOf(const CalendarEvent& e, const QDateTime& start, const QDateTime& end)
{
    return Occurrence {e.RecordID, start, end, e.AllDayEvent, e.Description, e.Category, e.AlarmSet,
        e.UserField[std::size_t(Reminders::kUserFieldKind)]};
}

// Days between two repetitions of the codes that step by a fixed number of days; 0 for the others.
int fixedStep(const CalendarEvent& e)
{
    // CustInterval is returned unchecked: expand() has already treated code 7 with an interval
    // below 1 as not repeating, so the division by the step there never meets 0.
    switch (e.RepeatCode) {
    case 1:
        return 1;
    case 2:
        return 7;
    case 7:
        return e.CustInterval;
    default:
        return 0;
    }
}
} // namespace

// Takes one of three ways: a single test for an event that does not repeat, a direct count through
// the years for solar yearly ones, and a walk from repetition to repetition for the others,
// including lunar yearly ones.
QList<Occurrence> expand(const CalendarEvent& event, const QDateTime& from, const QDateTime& to)
{
    QList<Occurrence> out;
    if (!event.StartTime.isValid() || !event.EndTime.isValid())
        return out;
    // The range is half-open: with `from` at midnight, an event from 23:00 to that midnight is
    // left out, while one that starts and ends at that midnight is shown.
    const auto overlaps = [&](const QDateTime& s, const QDateTime& e) {
        // A moment's event (start equal to end) shows on its moment.
        return s < to && (e > from || (e == s && s >= from));
    };
    const bool repeats
        = event.RepeatCode >= 1 && event.RepeatCode <= 7 && !(event.RepeatCode == 7 && event.CustInterval < 1);
    if (!repeats) {
        if (overlaps(event.StartTime, event.EndTime))
            out << occurrenceOf(event, event.StartTime, event.EndTime);
        return out;
    }
    const QString& lunar = event.UserField[std::size_t(Reminders::kUserFieldLunarDate)];
    if (event.RepeatCode == 6 && lunar.trimmed().isEmpty()) {
        // Every year on its month and day, straight to the years of the range.
        const QDate s = event.StartTime.date();
        // Only the start is moved to another year; the end follows from this length, which also
        // carries an event across New Year.
        const qint64 length = DbDates::clockSecsTo(event.StartTime, event.EndTime);
        // Begins one year early for events that run over New Year: with a range from 1 January
        // 2025, one from 30 December to 2 January is found through its 2024 start. It never begins
        // before the event's own first year.
        for (int year = std::max(s.year(), from.date().year() - 1); year <= to.date().year(); ++year) {
            const QDate day = Reminders::yearlyDay(s, year);
            // The first appearance is exempt from the range end. Later ones are compared by their
            // midnight, so one at 09:00 still counts when the range ends at 00:00 of the same day.
            if (year != s.year() && QDateTime(day, QTime(0, 0)) > event.RepeatRangeEnd)
                break;
            const QDateTime start = DbDates::local(day, event.StartTime.time());
            const QDateTime end = DbDates::addClockSecs(start, length);
            if (overlaps(start, end))
                out << occurrenceOf(event, start, end);
        }
        return out;
    }
    CalendarEvent cur = event;
    const int step = fixedStep(event);
    // `cur` carries the times of the current repetition; the jump ahead also uses up one of the
    // counted steps.
    for (int n = 0; n < kMostSteps && cur.StartTime < to; ++n) {
        if (overlaps(cur.StartTime, cur.EndTime))
            out << occurrenceOf(event, cur.StartTime, cur.EndTime);
        if (step > 0 && cur.EndTime < from) {
            // Every so many days: straight to the last repetition before the range.
            const qint64 behind = cur.EndTime.date().daysTo(from.date()) / step;
            // Lands one step short, so that no repetition reaching the range is skipped. Weekly,
            // ended on 1 January, range from 31 January: 30 / 7 gives 4, the jump is 3 weeks to 22
            // January, and normal steps go on from there. With 1 or less the jump would not move,
            // and the loop would spin in place.
            if (behind > 1) {
                const QDate landed = cur.StartTime.date().addDays((behind - 1) * step);
                // The repetitions jumped over end before `from`, so stopping here loses none of
                // them.
                if (QDateTime(landed, QTime(0, 0)) > event.RepeatRangeEnd)
                    break;
                cur.StartTime = QDateTime(landed, cur.StartTime.time());
                cur.EndTime = cur.EndTime.addDays((behind - 1) * step);
                continue;
            }
        }
        if (step > 0) {
            // Every so many days, the date no later than the range end (as the alarms move on).
            const QDate next = cur.StartTime.date().addDays(step);
            if (QDateTime(next, QTime(0, 0)) > event.RepeatRangeEnd)
                break;
            cur.StartTime = cur.StartTime.addDays(step);
            cur.EndTime = cur.EndTime.addDays(step);
            continue;
        }
        QDateTime start;
        QDateTime end;
        // Codes 3 to 5 and lunar yearly events get here. A next start that is not later than the
        // current one ends the walk, as it would otherwise list the same appearance again and
        // again.
        if (!Reminders::nextOccurrence(cur, &start, &end) || start <= cur.StartTime)
            break;
        cur.StartTime = start;
        cur.EndTime = end;
    }
    return out;
}

int longestOneOff(const QSqlDatabase& db, int resourceId, QString* error)
{
    QString problem;
    const QVariant days = Db::scalar(db,
        QStringLiteral("select max(julianday(EndTime) - julianday(StartTime)) from Events "
                       "where ResourceID = ? and coalesce(RepeatCode, 0) <= 0"),
        {resourceId}, &problem);
    if (!problem.isEmpty()) {
        fail(error, problem);
        return -1;
    }
    // The maximum over no rows is null and gives 0. A longest event of 1.25 days gives 2, and a
    // negative length counts as 0.
    return days.isNull() ? 0 : int(std::ceil(std::max(0.0, days.toDouble())));
}

// `out` is emptied first and may already hold the one-off events, unsorted, when the second query
// fails; use it only after true. A `longestDays` smaller than the real maximum makes long events
// vanish from the range.
bool read(const QSqlDatabase& db, int resourceId, const QDateTime& from, const QDateTime& to, int longestDays,
    QList<Occurrence>* out, QString* error)
{
    out->clear();
    QString problem;
    // The start window opens one day more than `longestDays` before the range: with 3 days and a
    // range from 10 May it opens on 6 May. The unary plus before ResourceID keeps SQLite from
    // choosing an index on that column.
    const QVariant a = DbDates::bind(from);
    const QVariant b = DbDates::bind(to);
    // One-off events that overlap the range, found by their start through its index (the index of event lengths
    // would hand out every one-off event of the resource).
    QSqlQuery once = Db::query(db,
        QStringLiteral("select ") + kViewColumns
            + QStringLiteral(" from Events where StartTime >= ? and StartTime < ? and EndTime >= ? "
                             "and +ResourceID = ? and coalesce(RepeatCode, 0) <= 0"),
        {DbDates::bind(from.addDays(-std::max(0, longestDays) - 1)), b, a, resourceId}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    // The query lets through events that end exactly at `from`; expand() drops those unless they
    // are a moment's event.
    while (once.next())
        *out << expand(viewEventOf(once), from, to);

    // Repeating events that reach the range; yearly ones only when their month and day, or their lunar date,
    // may fall into it. Most of them began long before the range, so the start's index would not narrow them:
    // their numbers come from the index of repeating events by kind, lunar or not, and month and day, one range of
    // it for each branch of the condition.
    const QDate lastDay = to.addSecs(-1).date();
    // For long ranges this condition stays as it is, without placeholders, and expand() does all
    // the narrowing by date.
    QString repeats = QStringLiteral("RepeatCode > 0");
    QVariantList values;
    if (from.date().daysTo(lastDay) < 366) {
        const QString mdA = from.date().toString(QStringLiteral("MM-dd"));
        const QString mdB = lastDay.toString(QStringLiteral("MM-dd"));
        // Left open on purpose: each use appends its own test and the closing bracket. The lunar
        // test is written as an expression compared with 0 or 1, because SQLite uses an index on
        // an expression only when the query spells it the same way.
        const QString solar = QStringLiteral(" or (RepeatCode = 6 and (coalesce(UserField4, '') <> '') = 0 and ");
        repeats = QStringLiteral("(RepeatCode > 0 and RepeatCode < 6) or RepeatCode > 6 "
                                 "or (RepeatCode = 6 and (coalesce(UserField4, '') <> '') = 1)");
        // Characters 6 to 10 of the stored start are "MM-dd", which sorts as text. A range from 20
        // December to 10 January gives "12-20" and "01-10", so it wraps and needs two branches:
        // from "12-20" on, or up to "01-10".
        if (mdA <= mdB)
            repeats += solar + QStringLiteral("substr(StartTime, 6, 5) between ? and ?)");
        else
            repeats += solar + QStringLiteral("substr(StartTime, 6, 5) >= ?)") + solar
                + QStringLiteral("substr(StartTime, 6, 5) <= ?)");
        // A yearly event made on 29 February goes on on 28 February.
        const bool february28 = from.date().daysTo(lastDay) >= 0
            && (mdA <= mdB ? (mdA <= QStringLiteral("02-28") && mdB >= QStringLiteral("02-28"))
                           : (mdA <= QStringLiteral("02-28") || mdB >= QStringLiteral("02-28")));
        // Needed when the range stops at "02-28", which "02-29" lies beyond. An event matching two
        // branches still comes once, since the branches only choose RecordIDs.
        if (february28)
            repeats += solar + QStringLiteral("substr(StartTime, 6, 5) = '02-29')");
        // Both forms above have two placeholders in this order, and the February branch adds none,
        // so the same two values fit each case.
        values << mdA << mdB;
    }
    // The range end is compared with midnight of the first day, not with `from`, to match the
    // day-wise test in expand(): a repetition at 09:00 is still due on a day whose 00:00 is the
    // range end.
    values << DbDates::bind(QDateTime(from.date(), QTime(0, 0))) << b << resourceId;
    QSqlQuery repeating = Db::query(db,
        QStringLiteral("select ") + kViewColumns
            + QStringLiteral(" from Events where RecordID in (select RecordID from Events where ") + repeats
            + QStringLiteral(") and RepeatCode > 0 and RepeatRangeEnd >= ? and +StartTime < ? and ResourceID = ?"),
        values, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    while (repeating.next())
        *out << expand(viewEventOf(repeating), from, to);
    // Merges the one-off and the repeating appearances, which were appended one group after the
    // other; equal starts are ordered by RecordID so that the order is the same at each read.
    std::stable_sort(out->begin(), out->end(), [](const Occurrence& x, const Occurrence& y) {
        return x.start != y.start ? x.start < y.start : x.RecordID < y.RecordID;
    });
    return true;
}

// `event` is written only on success. `error` is not cleared here, so pass an empty string to tell
// a missing event from a failed query.
bool loadEvent(const QSqlDatabase& db, int recordId, CalendarEvent* event, QString* error)
{
    QString problem;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select ") + kColumns + QStringLiteral(" from Events where RecordID = ?"), {recordId}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    if (!q.next())
        return false;
    *event = eventOf(q);
    return true;
}

bool writeEvent(const QSqlDatabase& db, const CalendarEvent& e, QString* error)
{
    // The order has to follow the placeholders of the statement: fifteen columns, the ten user
    // fields, and RecordID last for the where clause.
    QVariantList values {DbDates::bind(e.StartTime), DbDates::bind(e.EndTime), e.ResourceID, e.Description, e.Note,
        e.Category, e.AllDayEvent ? 1 : 0, e.AlarmWavPath, e.AlarmSet ? 1 : 0, e.AlarmAdv, e.AlarmAdvType,
        DbDates::bind(e.SnoozeTime), e.RepeatCode, DbDates::bind(e.RepeatRangeEnd), e.CustInterval};
    for (const QString& field : e.UserField)
        values << field;
    values << e.RecordID;
    QString problem;
    QSqlQuery q = Db::query(db,
        QStringLiteral("update Events set StartTime = ?, EndTime = ?, ResourceID = ?, Description = ?, Notes = ?, "
                       "Category = ?, AllDayEvent = ?, DingPath = ?, AlarmSet = ?, AlarmAdvance = ?, "
                       "AlarmAdvanceType = ?, SnoozeTime = ?, RepeatCode = ?, RepeatRangeEnd = ?, CustomInterval = ?, "
                       "UserField0 = ?, UserField1 = ?, UserField2 = ?, UserField3 = ?, UserField4 = ?, "
                       "UserField5 = ?, UserField6 = ?, UserField7 = ?, UserField8 = ?, UserField9 = ? "
                       "where RecordID = ?"),
        values, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    // SQLite counts matched rows even when their values stay the same, so 0 means that no row has
    // this RecordID, not that nothing was changed.
    if (q.numRowsAffected() == 0)
        return fail(error, QStringLiteral("这个事件已被删除。"));
    return true;
}

} // namespace CalendarOccurrences
