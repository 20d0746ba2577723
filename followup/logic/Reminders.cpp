/*
 * Turns reminder requests into calendar events, works out when repeating events fall next, and
 * words them for the reminder lists. Creating, clearing and snoozing through the store share one
 * pattern: events change in memory, are posted inside a Savepoint, and on failure the transaction
 * is rolled back before the store reloads, so memory and table agree again. clearRemindersAt does
 * the clearing straight on a connection, without a store. nextOccurrence moves an event on by one
 * repetition; nextOccurrenceAfter repeats or shortcuts that until a given moment is passed, and
 * clearing builds on it.
 */
#include "followup/logic/Reminders.h"

#include "followup/logic/LunarCalendar.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>

#include <functional>

namespace Reminders {

namespace {
const QString kLongTimeFormat = QStringLiteral("H:mm:ss");

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

/** A savepoint: one transaction on its own, or a part of the caller's; rolled back unless released. On its own it
 *  takes the write lock first: a read before the first write would otherwise make the write fail at once when a
 *  worker's connection commits in between. */
class Savepoint
{
public:
    explicit Savepoint(const QSqlDatabase& db, QString* error)
        : m_db(db)
        , m_outer(!Db::inTransaction(db))
    {
        // Whether this is the outermost transaction was settled before this statement, since
        // afterwards the connection is in one either way. If it fails, m_active stays false and
        // the destructor has nothing to undo.
        m_active = Db::exec(m_db,
            m_outer ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT DoMyEvent"), {}, error);
    }
    ~Savepoint() { rollback(); }
    // A copy would end the same transaction a second time from its destructor.
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    bool isActive() const { return m_active; }
    bool release(QString* error)
    {
        // On failure m_active stays set, so a later rollback() or the destructor still undoes the
        // work.
        if (!Db::exec(m_db, m_outer ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT DoMyEvent"), {},
                error))
            return false;
        m_active = false;
        return true;
    }
    void rollback()
    {
        if (!m_active)
            return;
        if (m_outer) {
            Db::exec(m_db, QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after it
            // takes it off the stack, and the caller's transaction goes on.
            Db::exec(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT DoMyEvent"));
            Db::exec(m_db, QStringLiteral("RELEASE SAVEPOINT DoMyEvent"));
        }
        m_active = false;
    }

private:
    QSqlDatabase m_db;
    bool m_outer = false;
    bool m_active = false;
};

bool isYearlyKind(const QString& kind)
{
    return kind == Kind::Birthday || kind == Kind::SpecialYearly;
}

QString hourMinute(const QTime& t)
{
    // Hour and minute are not padded: 9:05 reads "9时5分 提醒".
    return QString::number(t.hour()) + QStringLiteral("时") + QString::number(t.minute()) + QStringLiteral("分 提醒");
}

// A lunar day 30 that the month lacks becomes 29.
void fitDay(THzDate& date)
{
    // Only day 30 in a month of 29 days is changed; other values pass through as they are.
    if (date.Day == 30 && LunarCalendar::Daysofmonth(date.Year, date.Month) == 29)
        date.Day = 29;
}

bool isSpecialKind(const QString& kind)
{
    return kind == Kind::SpecialOnce || kind == Kind::SpecialYearly;
}

// Deletes the events of a kind and key and adds the new one, without posting; the caller holds the transaction and
// has dropped what only memory held of that reminder.
bool replaceUnposted(CalendarStore& store, const QString& sFlag, const QString& sKeyId, const QString& sDescription,
    const QString& sNote, const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime,
    bool checkboxState, int iPreMin, QString* error)
{
    // The once-only and the yearly special kind count as one reminder under a key: switching from
    // one to the other has to remove the event stored under the former kind.
    const bool special = isSpecialKind(sFlag);
    const bool deleted = special
        ? store.deleteEvents(QStringLiteral("userField0 in ('4','5') and userField1 = ?"), {sKeyId}, nullptr, error)
        : store.deleteEvents(QStringLiteral("userField0 = ? and userField1 = ?"), {sFlag, sKeyId}, nullptr, error);
    if (!deleted)
        return false;
    // With the box unticked the deletion was the whole task.
    if (!checkboxState)
        return true;

    const int id = store.nextId(QStringLiteral("Events"), error);
    if (id < 0)
        return false;
    CalendarEvent* e = store.addEvent(id, beginTime, endTime);
    e->Description = sDescription;
    e->Note = sNote;
    e->UserField[kUserFieldLunarDate] = hzDate;
    // The advance counts in days here, whatever its name says: 3 warns three days ahead, while 0
    // stands for the default of 15 minutes.
    if (iPreMin != 0) {
        e->AlarmAdv = iPreMin;
        e->AlarmAdvType = CalendarEvent::Days;
    } else {
        e->AlarmAdv = 15;
        e->AlarmAdvType = CalendarEvent::Minutes;
    }
    e->Category = 0;
    e->UserField[kUserFieldKind] = sFlag;
    e->UserField[kUserFieldKey] = sKeyId;
    if (isYearlyKind(sFlag)) {
        e->RepeatCode = 6;
        // A yearly reminder made in 2024 may repeat up to 30 December 2054; nextOccurrence
        // compares with this end.
        e->RepeatRangeEnd = QDateTime(QDate(Clock::today().year() + 30, 12, 30), QTime(0, 0));
    } else {
        // Without a repeat code nextOccurrence stops before it looks at the range end, so the zero
        // date is just a filler.
        e->RepeatCode = 0;
        e->RepeatRangeEnd = calendarZeroDate();
    }
    // A next-contact reminder has a time of day unless it begins at 0:00; the other kinds are
    // all-day whatever time they carry.
    e->AllDayEvent
        = sFlag == Kind::NextContact ? (beginTime.time().hour() == 0 && beginTime.time().minute() == 0) : true;
    e->CustInterval = 0;
    e->SnoozeTime = calendarZeroDate();
    return true;
}

// Deletes the events of a kind and key and adds the new one; the caller holds the transaction.
bool replaceEvents(CalendarStore& store, const QString& sFlag, const QString& sKeyId, const QString& sDescription,
    const QString& sNote, const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime,
    bool checkboxState, int iPreMin, QString* error)
{
    // Forgetting has to come before the new event is added: that one has the same kind and key and
    // would be dropped along with the old ones.
    const bool special = isSpecialKind(sFlag);
    // Events of that reminder that only memory still holds (a caller rolled back) go as well.
    store.forgetEvents([&](const CalendarEvent& e) {
        const QString& kind = e.UserField[kUserFieldKind];
        return e.UserField[kUserFieldKey] == sKeyId && (special ? isSpecialKind(kind) : kind == sFlag);
    });
    return replaceUnposted(
               store, sFlag, sKeyId, sDescription, sNote, hzDate, beginTime, endTime, checkboxState, iPreMin, error)
        && store.postEvents(error);
}
} // namespace

bool DoMyEvent(CalendarStore& store, const QString& sFlag, const QString& sKeyId, const QString& sDescription,
    const QString& sNote, const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime,
    bool checkboxState, int iPreMin, QString* error)
{
    // Dates matter only when an event is to be created; a pure deletion may pass invalid ones. An
    // end equal to the start is refused too.
    if (checkboxState && (!beginTime.isValid() || !endTime.isValid() || endTime <= beginTime))
        return fail(error, QStringLiteral("提醒的结束时间必须晚于开始时间。"));
    Savepoint transaction(store.database(), error);
    if (!transaction.isActive())
        return false;
    if (replaceEvents(
            store, sFlag, sKeyId, sDescription, sNote, hzDate, beginTime, endTime, checkboxState, iPreMin, error)
        && transaction.release(error))
        return true;
    // Nothing of it stays: the old events are back, and the store shows them again.
    transaction.rollback();
    // The rollback above must come first, or the reload would read the rows of the failed attempt.
    store.loadEvents();
    return false;
}

bool DoMyEvents(CalendarStore& store, const QList<ReminderRequest>& requests, QString* error)
{
    // The requests are checked before the first write, so one bad pair of dates refuses the whole
    // batch with nothing touched.
    for (const ReminderRequest& r : requests) {
        if (r.create && (!r.begin.isValid() || !r.end.isValid() || r.end <= r.begin))
            return fail(error, QStringLiteral("提醒的结束时间必须晚于开始时间。"));
    }
    if (requests.isEmpty())
        return true;
    Savepoint transaction(store.database(), error);
    if (!transaction.isActive())
        return false;
    // One look through memory for all of them, one post at the end: the work grows with the requests, not with
    // the requests times the events held.
    QSet<QString> keys;
    QSet<QString> specialKeys;
    // Special kinds are collected by key alone, the others by kind and key. The line break keeps
    // the two parts apart: without it kind "1" with key "23" and kind "12" with key "3" would both
    // read "123".
    for (const ReminderRequest& r : requests)
        (isSpecialKind(r.kind) ? specialKeys : keys).insert(isSpecialKind(r.kind) ? r.key : r.kind + u'\n' + r.key);
    // Builds its keys exactly as the loop above does; a change to one has to be made in the other.
    store.forgetEvents([&](const CalendarEvent& e) {
        const QString& kind = e.UserField[kUserFieldKind];
        const QString& key = e.UserField[kUserFieldKey];
        return isSpecialKind(kind) ? specialKeys.contains(key) : keys.contains(kind + u'\n' + key);
    });
    bool ok = true;
    for (const ReminderRequest& r : requests) {
        ok = replaceUnposted(
            store, r.kind, r.key, r.description, r.note, r.hzDate, r.begin, r.end, r.create, r.advance, error);
        if (!ok)
            break;
    }
    // The order counts: post the events, then commit. A failure at any point skips the rest and
    // falls through to the rollback.
    if (ok && store.postEvents(error) && transaction.release(error))
        return true;
    transaction.rollback();
    store.loadEvents();
    return false;
}

// Gives the lunar date as text with the year's animal, and its numbers through the references. A
// date that cannot be converted sets all three to 0 and returns an empty text; nlToGl tests the
// year for that. A leap month shows in the text only, not in HzMonth.
QString gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay)
{
    const THzDate lunar = LunarCalendar::ToLunar(glDate.date());
    TGzDate gz;
    if (lunar.isEmpty() || !LunarCalendar::GetGZ(glDate, gz)) {
        HzYear = HzMonth = HzDay = 0;
        return {};
    }
    HzYear = lunar.Year;
    HzMonth = lunar.Month;
    HzDay = lunar.Day;
    return LunarCalendar::FormatLunarYear(lunar.Year) + LunarCalendar::FormatLunarMonth(lunar.Month, lunar.isLeap)
        + LunarCalendar::FormatLunarDay(lunar.Day) + QStringLiteral("(属") + LunarCalendar::GetAnimal(gz.Year)
        + QLatin1Char(')');
}

// Finds the Gregorian day of a stored lunar month and day, in the lunar year of thisBirth plus
// iNextYear. The year inside sHzDate is ignored. An unreadable or impossible date gives an invalid
// QDate.
QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // The lunar year is the base, not the Gregorian one: 15 January 2024 still lies in lunar year
    // 2023.
    gLToNL(QDateTime(thisBirth, QTime(0, 0)), year, month, day);
    if (year == 0)
        return {};
    // "yyyy-m-d": the month runs from the sixth character to the next "-", the day is at most two characters.
    const QString rest = sHzDate.mid(5);
    // "1990-12-30" leaves "12-30" after its first five characters: the dash is at 2, the month is
    // 12 and the day 30.
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return {};
    bool monthOk = false;
    bool dayOk = false;
    THzDate candidate;
    candidate.Month = rest.left(dash).trimmed().toInt(&monthOk);
    candidate.Day = rest.mid(dash + 1, 2).trimmed().toInt(&dayOk);
    if (!monthOk || !dayOk)
        return {};
    candidate.Year = year + iNextYear;
    fitDay(candidate);
    if (!LunarCalendar::ChkHzDate(candidate))
        return {};
    QDate result = LunarCalendar::ToGreg(candidate);
    // Happens when the lunar day of that year has already gone by; the day of thisBirth itself is
    // kept.
    if (result < thisBirth) {
        ++candidate.Year;
        // The following year's month may lack day 30 as well.
        fitDay(candidate);
        if (!LunarCalendar::ChkHzDate(candidate))
            return {};
        result = LunarCalendar::ToGreg(candidate);
    }
    return result;
}

QString ToCnWeek(const QDate& CuDate)
{
    static const char16_t* const days[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    if (!CuDate.isValid())
        return {};
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, the first entry.
    return QStringLiteral("星期") + QString::fromUtf16(days[CuDate.dayOfWeek() % 7]);
}

// Words the distance in its largest whole unit: 45 minutes as minutes, 90 minutes as "1 小时".
QString dealMin(const QDateTime& dtDateTime, const QDateTime& now)
{
    const qint64 m = qAbs(now.msecsTo(dtDateTime)) / 60000;
    const qint64 d = m / 1440;
    const bool past = now > dtDateTime;
    QString text;
    if (d <= 0) {
        const qint64 h = m / 60;
        text = h <= 0 ? QString::number(m) + QStringLiteral(" 分钟") : QString::number(h) + QStringLiteral(" 小时");
    } else {
        // Time gone by is rounded down, time ahead up: 1500 minutes are one day and an hour, so
        // they read "1 天" once past but "2 天" when still to come.
        text = QString::number(past ? d : d + 1) + QStringLiteral(" 天");
    }
    return (past ? QStringLiteral("已过期 ") : QStringLiteral("距现在还有 ")) + text;
}

// A week belongs to the month its Thursday falls in, so the result can name a neighbouring month.
// Friday 1 March 2024 has its Thursday on 29 February, and (29 - 1) / 7 + 1 makes it week 5 of
// February 2024. Callers that need the month must take it from the out parameters.
int weekOfMonth(const QDate& date, int* year, int* month)
{
    const QDate thursday = date.addDays(4 - date.dayOfWeek());
    if (year)
        *year = thursday.year();
    if (month)
        *month = thursday.month();
    return (thursday.day() - 1) / 7 + 1;
}

// Gives the iweekNo-th iWeekDay of a month, or of the first later month that has one. Numbers out
// of range give an invalid date.
QDate getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay)
{
    if (iweekNo < 1 || iweekNo > 5 || iWeekDay < 1 || iWeekDay > 7)
        return {};
    QDate first(iyear, imonth, 1);
    // Every weekday falls five times in a month within a few months.
    for (int tries = 0; first.isValid() && tries < 24; ++tries, first = first.addMonths(1)) {
        // The first matching weekday of the month, plus whole weeks. The fifth Monday from May
        // 2024: 1 May is a Wednesday, so 1 + 5 + 28 = 34 is too late; June gives 31, also too
        // late; July begins on a Monday and gives the 29th.
        const int day = 1 + (iWeekDay - first.dayOfWeek() + 7) % 7 + 7 * (iweekNo - 1);
        if (day <= first.daysInMonth())
            return QDate(first.year(), first.month(), day);
    }
    return {};
}

// Words the repeat rule from the start time; all-day events leave out the time. A code without a
// rule gives an empty text, which noticeRow takes as a sign to add no brackets.
QString repeatText(const CalendarEvent& event)
{
    const QDateTime& s = event.StartTime;
    const bool allDay = event.AllDayEvent;
    const QString weekday = ToCnWeek(s.date());
    switch (event.RepeatCode) {
    case 1:
        return allDay ? QStringLiteral("每天提醒") : QStringLiteral("每天 ") + hourMinute(s.time());
    case 2:
        return allDay ? QStringLiteral("每周 ") + weekday + QStringLiteral(" 提醒")
                      : QStringLiteral("每周 ") + weekday + QLatin1Char(' ') + hourMinute(s.time());
    case 3: {
        const QString w = QString::number(weekOfMonth(s.date()));
        return allDay ? QStringLiteral("每月第 ") + w + QStringLiteral(" 周的 ") + weekday + QStringLiteral(" 提醒")
                      : QStringLiteral("每月第 ") + w + QStringLiteral("周的 ") + weekday + QLatin1Char(' ')
                + hourMinute(s.time());
    }
    case 4: {
        const QString day = QString::number(s.date().day());
        return allDay ? QStringLiteral("每月第 ") + day + QStringLiteral(" 天提醒")
                      : QStringLiteral("每月第 ") + day + QStringLiteral(" 天 ") + hourMinute(s.time());
    }
    case 5:
    case 6: {
        const QString date = QString::number(s.date().month()) + QStringLiteral("月") + QString::number(s.date().day())
            + QStringLiteral("日");
        return allDay ? QStringLiteral("每年 ") + date + QStringLiteral(" 提醒")
                      : QStringLiteral("每年 ") + date + QLatin1Char(' ') + hourMinute(s.time());
    }
    case 7: {
        const QString n = QString::number(event.CustInterval);
        return allDay ? QStringLiteral("每隔 ") + n + QStringLiteral(" 天提醒")
                      : QStringLiteral("每隔 ") + n + QStringLiteral(" 天 ") + hourMinute(s.time());
    }
    default:
        return {};
    }
}

QString birthdayText(const QDateTime& start, const QDateTime& now)
{
    // Whole days of 24 hours, not calendar days. For a start at 0:00 on 10 May, noon that day is
    // past with 0 days and reads as today's birthday; noon on 9 May reads as tomorrow's; noon on 8
    // May is 36 hours ahead and reads "2 天".
    const qint64 d = qAbs(now.msecsTo(start)) / 60000 / 1440;
    const bool past = now > start;
    if (d <= 0)
        return past ? QStringLiteral("[今日寿星]") : QStringLiteral("[明日寿星]");
    return past ? QStringLiteral("已经过了 ") + QString::number(d) + QStringLiteral(" 天")
                : QStringLiteral("距现在还有 ") + QString::number(d + 1) + QStringLiteral(" 天");
}

QString startText(const QDateTime& start)
{
    QString text = start.toString(ShortDateFormat::get());
    // A start at midnight counts as having no time, and only the date and weekday are shown.
    if (start.time() != QTime(0, 0))
        text += QLatin1Char(' ') + start.toString(kLongTimeFormat);
    return text + QLatin1Char(' ') + ToCnWeek(start.date());
}

QStringList noticeRow(const CalendarEvent& event, const QDateTime& now, RowVariant variant)
{
    const QString& kind = event.UserField[kUserFieldKind];
    const bool yearly = event.RepeatCode == 6;
    QString repeat;
    // An alert leaves the rule out for yearly birthday and special reminders; the rebuilt window
    // spells it out, with its own wording for birthdays.
    if (variant == RowVariant::Alert) {
        if (!(isYearlyKind(kind) && yearly))
            repeat = repeatText(event);
    } else if (kind == Kind::Birthday && yearly) {
        const QDate d = event.StartTime.date();
        repeat = QStringLiteral("生日提醒：") + QString::number(d.month()) + QStringLiteral("月")
            + QString::number(d.day()) + QStringLiteral("日");
    } else {
        repeat = repeatText(event);
    }
    QString due = dealMin(event.StartTime, now);
    if (!repeat.isEmpty())
        due += QLatin1Char('(') + repeat + QLatin1Char(')');
    // Replaces the due text made above, brackets included. A special reminder whose description
    // mentions a birthday is worded this way as well.
    if (variant == RowVariant::Alert && isYearlyKind(kind) && event.Description.contains(QStringLiteral("生日")))
        due = birthdayText(event.StartTime, now);
    return {QString::number(event.RecordID), event.Description, due, kind, event.UserField[kUserFieldKey],
        startText(event.StartTime)};
}

// Moves an event on by exactly one repetition, without regard to the present time. False means
// there is no rule, no valid day, or a day beyond the range end; in the last case start and end
// are already written, so use them only when it returns true.
bool nextOccurrence(const CalendarEvent& event, QDateTime* start, QDateTime* end)
{
    const QDateTime& s = event.StartTime;
    const QDateTime& e = event.EndTime;
    const auto onDay = [](const QDateTime& moment, const QDate& day) { return QDateTime(day, moment.time()); };
    QDate limitDate; // the date compared with the range end
    switch (event.RepeatCode) {
    case 6:
        // A lunar date sets the day anew from the following lunar year, and the event's own times
        // give way to 0:01 and 0:30.
        if (!event.UserField[kUserFieldLunarDate].trimmed().isEmpty()) {
            const QDate day = nlToGl(s.date(), event.UserField[kUserFieldLunarDate], 1);
            if (!day.isValid())
                return false;
            *start = QDateTime(day, QTime(0, 1));
            *end = QDateTime(day, QTime(0, 30));
        } else {
            *start = s.addMonths(12);
            *end = e.addMonths(12);
        }
        limitDate = start->date();
        break;
    case 1:
        *start = s.addDays(1);
        *end = e.addDays(1);
        limitDate = start->date();
        break;
    case 2:
        *start = s.addDays(7);
        *end = e.addDays(7);
        limitDate = start->date();
        break;
    case 3: {
        int year = 0;
        int month = 0;
        const int w = weekOfMonth(s.date(), &year, &month);
        // Counts on from the month weekOfMonth named, not from the month of the start date, as the
        // two can differ.
        const QDate next = QDate(year, month, 1).addMonths(1);
        const QDate day = getMyWeekDate(next.year(), next.month(), w, s.date().dayOfWeek());
        if (!day.isValid())
            return false;
        *start = onDay(s, day);
        *end = onDay(e, day.addDays(s.date().daysTo(e.date())));
        limitDate = day;
        break;
    }
    case 4:
        *start = s.addMonths(1);
        *end = e.addMonths(1);
        limitDate = start->date();
        break;
    case 5: {
        // Keeps the number of the day within the year, not month and day: 1 March 2023 is day 60,
        // which in 2024 is 29 February.
        const QDate day = QDate(s.date().year() + 1, 1, 1).addDays(s.date().dayOfYear() - 1);
        *start = onDay(s, day);
        *end = onDay(e, day.addDays(s.date().daysTo(e.date())));
        limitDate = day;
        break;
    }
    default:
        return false;
    }
    // The day is compared at 0:00, so the time of the event plays no part, and a repetition on the
    // day of the range end still counts.
    return QDateTime(limitDate, QTime(0, 0)) <= event.RepeatRangeEnd;
}

QDate yearlyDay(const QDate& first, int year)
{
    if (year == first.year())
        return first;
    // A start on 29 February falls on the 28th in other years, leap years included. Repeated steps
    // of twelve months end there too, so the shortcut and the steps agree.
    return QDate(year, first.month(), first.month() == 2 && first.day() == 29 ? 28 : first.day());
}

// Finds the first repetition later than both the event's own start and the moment. An event that
// still lies ahead is therefore moved on by one step, not returned as it stands.
bool nextOccurrenceAfter(const CalendarEvent& event, const QDateTime& moment, QDateTime* start, QDateTime* end)
{
    CalendarEvent cur = event;
    // A book left alone for years: most of its reminders are yearly, and each step costs two dates.
    const bool behind = cur.StartTime.isValid() && cur.StartTime < moment;
    // Events with a lunar date cannot take this shortcut, as their Gregorian day differs from year
    // to year; they go through the loop.
    if (behind && event.RepeatCode == 6 && event.UserField[kUserFieldLunarDate].trimmed().isEmpty()) {
        // Straight to its date in the moment's year, or in the next one when that has come.
        int years = moment.date().year() - cur.StartTime.date().year();
        // Start and end each add the years to their own year, so an event from 31 December to 1
        // January keeps its length. The count is captured by reference, because it may still go up
        // before the calls.
        const auto yearsOn = [&years](const QDateTime& t) {
            return QDateTime(yearlyDay(t.date(), t.date().year() + years), t.time());
        };
        const QDate there = yearlyDay(cur.StartTime.date(), moment.date().year());
        // Example: a start on 10 May 2015 at 9:00 and a moment on 10 May 2024 at 10:00. Nine years
        // lead to the same day, but 9:00 has passed, so it becomes ten: 10 May 2025.
        if (there < moment.date() || (there == moment.date() && cur.StartTime.time() <= moment.time()))
            ++years;
        *start = yearsOn(cur.StartTime);
        *end = yearsOn(cur.EndTime);
        return QDateTime(start->date(), QTime(0, 0)) <= event.RepeatRangeEnd;
    }
    // Days and weeks go straight to the last repetition before the moment's day; the range end is checked on the
    // steps that follow, which lie later still.
    const int step = event.RepeatCode == 1 ? 1 : (event.RepeatCode == 2 ? 7 : 0);
    if (behind && step > 0) {
        // Despite its name this counts repetitions. Weekly from 1 January 2024 with a moment on 31
        // January: 30 / 7 = 4, so the event jumps three weeks to the 22nd, and the loop steps over
        // the 29th to 5 February. Jumping all four could overshoot a repetition later on the
        // moment's own day.
        const qint64 days = cur.StartTime.date().daysTo(moment.date()) / step;
        if (days > 1) {
            cur.StartTime = cur.StartTime.addDays((days - 1) * step);
            cur.EndTime = cur.EndTime.addDays((days - 1) * step);
        }
    }
    do {
        // Every rule moves on by at least a day; one that does not has no further occurrence.
        if (!nextOccurrence(cur, start, end) || !(*start > cur.StartTime))
            return false;
        cur.StartTime = *start;
        cur.EndTime = *end;
    } while (*start <= moment);
    return true;
}

namespace {
// Changes the held events of these numbers in one transaction; on failure nothing is changed, in the table or
// in the store.
bool changeReminders(CalendarStore& store, const QList<int>& recordIds,
    const std::function<void(CalendarEvent&)>& change, QList<int>* changed, QString* error)
{
    // Emptied at once, so that after a failure the caller finds no numbers from an earlier call.
    if (changed)
        changed->clear();
    // Comes before the lookups below, which pass over a number the store has no event for.
    if (!store.fetchEvents(recordIds, error))
        return false;
    QList<int> done;
    for (int id : recordIds) {
        if (CalendarEvent* event = store.findEvent(id)) {
            // Changes memory only, before the transaction opens; postEvents writes it, and the
            // reload at the end takes it back on failure.
            change(*event);
            done << id;
        }
    }
    // No event was found: the result is false with an empty text, which sets it apart from a
    // database error.
    if (done.isEmpty())
        return fail(error, QString());
    // Thousands of changed rows (the reminders of a busy day) touch more pages of the alarm index than SQLite's
    // default cache holds, which then spills them to the log before the commit: the change has a larger cache.
    const QSqlDatabase db = store.database();
    // Read before the change so that the guard can put it back. A negative size means KiB to
    // SQLite, so -32768 is 32 MiB.
    const QVariant cacheSize = Db::scalar(db, QStringLiteral("PRAGMA cache_size"));
    if (recordIds.size() > 1000)
        Db::exec(db, QStringLiteral("PRAGMA cache_size = -32768"));
    // Declared before the transaction and so destroyed after it: the old size returns once the
    // commit or rollback is over, on either way out.
    const auto restoreCache = qScopeGuard([&] {
        if (recordIds.size() > 1000 && cacheSize.isValid())
            Db::exec(db, QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize.toLongLong()));
    });
    Savepoint transaction(store.database(), error);
    if (transaction.isActive() && store.postEvents(error) && transaction.release(error)) {
        if (changed)
            *changed = done;
        return true;
    }
    transaction.rollback();
    store.loadEvents();
    return false;
}

// A cleared reminder comes back at its first occurrence after the clearing, not at the next check.
void clearOne(CalendarEvent& event, const QDateTime& clearedAt)
{
    // Stays off when there is no further repetition. Otherwise the same event is moved to its new
    // dates and armed again; no second row is made.
    event.AlarmSet = false;
    QDateTime start;
    QDateTime end;
    if (nextOccurrenceAfter(event, clearedAt, &start, &end)) {
        event.AlarmSet = true;
        event.StartTime = start;
        event.EndTime = end;
    }
}
} // namespace

bool clearReminder(CalendarStore& store, int recordId, QString* error)
{
    return clearReminders(store, {recordId}, nullptr, error);
}

bool clearReminders(CalendarStore& store, const QList<int>& recordIds, QList<int>* cleared, QString* error)
{
    // Read once, so that the reminders of one call are measured against the same moment.
    const QDateTime clearedAt = Clock::now();
    return changeReminders(
        store, recordIds, [&](CalendarEvent& event) { clearOne(event, clearedAt); }, cleared, error);
}

// Opens no transaction of its own: the two updates stand or fall together only inside one the
// caller holds. The list for the written events must not be null.
bool clearRemindersAt(const QSqlDatabase& db, const QList<int>& recordIds, const QDateTime& clearedAt,
    QList<CalendarEvent>* written, QString* error)
{
    written->clear();
    QList<CalendarEvent> events;
    if (!CalendarStore::readEventsAt(db, recordIds, &events, error))
        return false;
    QJsonArray disarmed;
    QJsonArray moved;
    for (CalendarEvent& e : events) {
        // Reminders that are already off are neither written nor reported.
        if (!e.AlarmSet)
            continue;
        clearOne(e, clearedAt);
        // clearOne has just set the flag: still armed means there are new dates to store,
        // otherwise only the flag changes in the table.
        if (e.AlarmSet)
            moved.append(QJsonArray {e.RecordID, DbDates::text(e.StartTime), DbDates::text(e.EndTime)});
        else
            disarmed.append(e.RecordID);
        // Filled before the updates run, so its content counts only when the call returns true.
        written->append(e);
    }
    const auto json
        = [](const QJsonArray& rows) { return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)); };
    // The numbers travel as one JSON array in a single bound value, which json_each unfolds into
    // rows; the statement stays the same however many there are.
    if (!disarmed.isEmpty()
        && !Db::exec(db,
            QStringLiteral("update Events set AlarmSet = 0 where RecordID in (select value from json_each(?))"),
            {json(disarmed)}, error))
        return false;
    // Each element is an array of number, start and end, so ->> 0 picks the row to update and ->>
    // 1 and ->> 2 give its new dates. AlarmSet needs no write, since these rows had it set.
    if (!moved.isEmpty()
        && !Db::exec(db,
            QStringLiteral("update Events set StartTime = m.value ->> 1, EndTime = m.value ->> 2 "
                           "from json_each(?) as m where Events.RecordID = m.value ->> 0"),
            {json(moved)}, error))
        return false;
    return true;
}

bool snoozeReminder(CalendarStore& store, int recordId, const QDateTime& until, QString* error)
{
    return snoozeReminders(store, {recordId}, until, nullptr, error);
}

bool snoozeReminders(
    CalendarStore& store, const QList<int>& recordIds, const QDateTime& until, QList<int>* snoozed, QString* error)
{
    // Only the snooze time changes; the start, the end and the alarm flag stay, so the repeat rule
    // is not advanced.
    return changeReminders(
        store, recordIds, [&](CalendarEvent& event) { event.SnoozeTime = until; }, snoozed, error);
}

} // namespace Reminders
