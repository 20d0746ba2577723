/*
 * Answers the customer book's calendar requests: lunar conversions go to Reminders and
 * LunarCalendar, reminder changes to a CalendarStore. Each change picks its store at call time:
 * the one given to the constructor, the calendar window's if it uses the same connection, or a
 * temporary one on the caller's connection. After the caller rolls back its transaction it has to
 * call rolledBack, so that a longer-lived store reloads its events.
 */
#include "followup/FollowupCalendar.h"

#include "followup/MySch.h"
#include "followup/logic/CalendarStore.h"
#include "followup/logic/LunarCalendar.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Database.h"

#include <QSqlQuery>

#include <memory>

namespace {
/// The calendar window's store, or one of its own on the connection while there is no calendar window.
class StoreOn
{
public:
    StoreOn(const QSqlDatabase& db, CalendarStore* given, QString* error)
    {
        if (given) {
            m_store = given;
            return;
        }
        // The window's store only serves when it works on the caller's connection; otherwise the
        // change would go over another connection, outside the caller's transaction.
        if (FMySch && db.connectionName() == FMySch->store().database().connectionName()) {
            m_store = &FMySch->store();
            return;
        }
        m_own = std::make_unique<CalendarStore>(db.connectionName());
        // This store lives only as long as the StoreOn object and is there for writing, so it must
        // not raise alarms.
        m_own->setAlarmTimerEnabled(false);
        // When connecting fails m_store stays null, which is why callers test store() before using
        // it.
        if (m_own->connectStore(error))
            m_store = m_own.get();
    }
    CalendarStore* store() const { return m_store; }

private:
    std::unique_ptr<CalendarStore> m_own;
    CalendarStore* m_store = nullptr;
};
} // namespace

LunarDay FollowupCalendar::lunarOf(const QDate& day) const
{
    LunarDay lunar;
    lunar.words = Reminders::gLToNL(QDateTime(day, QTime(0, 0)), lunar.year, lunar.month, lunar.day);
    // Empty words mean the day has no lunar date; a fresh LunarDay is returned so that no partly
    // filled numbers get out.
    if (lunar.words.isEmpty())
        return {};
    return lunar;
}

QDate FollowupCalendar::nextLunarDay(const QDate& from, const QString& hzDate, int nextYear) const
{
    return Reminders::nlToGl(from, hzDate, nextYear);
}

QDate FollowupCalendar::solarOf(int lunarYear, int lunarMonth, int lunarDay) const
{
    THzDate lunar;
    lunar.Year = lunarYear;
    lunar.Month = lunarMonth;
    lunar.Day = lunarDay;
    // The lunar date is checked before it is converted; one that does not exist gives an invalid
    // QDate.
    if (!LunarCalendar::ChkHzDate(lunar))
        return {};
    return LunarCalendar::ToGreg(lunar);
}

bool FollowupCalendar::write(const QSqlDatabase& db, const ReminderRequest& r, QString* error)
{
    // Through the window, so that a replaced reminder also leaves its pending list.
    if (!m_store && FMySch && db.connectionName() == FMySch->store().database().connectionName())
        return FMySch->DoMyEvent(
            r.kind, r.key, r.description, r.note, r.hzDate, r.begin, r.end, r.create, r.advance, error);
    StoreOn on(db, m_store, error);
    if (!on.store())
        return false;
    return Reminders::DoMyEvent(
        *on.store(), r.kind, r.key, r.description, r.note, r.hzDate, r.begin, r.end, r.create, r.advance, error);
}

bool FollowupCalendar::writeAll(const QSqlDatabase& db, const QList<ReminderRequest>& requests, QString* error)
{
    StoreOn on(db, m_store, error);
    if (!on.store())
        return false;
    return Reminders::DoMyEvents(*on.store(), requests, error);
}

bool FollowupCalendar::removeCustomer(const QSqlDatabase& db, int customId, QString* error)
{
    // Birthday and service end by his id; contact records and special reminders by theirs.
    QString problem;
    QList<QPair<QString, QString>> reminders;
    // The id is bound twice, as a number for CustomId and as text for UserField1. For customer 12
    // with record 40, the pair ('1', '40') matches the first half and ('2', '12') the second.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select distinct UserField0, UserField1 from Events where (UserField0 in ('1', '4', '5') "
                       "and UserField1 in (select cast(CHistoryID as text) from S_CustomHistory where CustomId = ?)) "
                       "or (UserField0 in ('2', '3') and UserField1 = ?)"),
        {customId, QString::number(customId)}, &problem);
    while (problem.isEmpty() && q.next())
        reminders.append({q.value(0).toString(), q.value(1).toString()});
    // The pairs are collected and the query finished before any reminder is removed, because the
    // removals change the Events table being read.
    q.finish();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    if (reminders.isEmpty())
        return true;
    StoreOn on(db, m_store, error);
    if (!on.store())
        return false;
    for (const auto& [kind, key] : reminders) {
        // With create false and empty values the call only removes the reminder. The loop stops at
        // the first failure and does not undo earlier removals; that is left to the caller's
        // transaction.
        if (!Reminders::DoMyEvent(*on.store(), kind, key, {}, {}, {}, {}, {}, false, 0, error))
            return false;
    }
    return true;
}

void FollowupCalendar::rolledBack()
{
    // Temporary stores need no reload, since they are gone when the call that made them returns.
    if (m_store)
        m_store->loadEvents();
    else if (FMySch)
        FMySch->store().loadEvents();
}

void FollowupCalendar::install()
{
    // The static object outlives this call, so the registered pointer stays valid. It has no store
    // of its own and looks for the calendar window at each write.
    static FollowupCalendar calendar;
    CustomerCalendar::setInstance(&calendar);
}
