/*
 * Keeps the dated records of a customer in S_CustomHistory and ties each saved reminder to one
 * calendar event. Saving a reminder first works out its event with schedule, then writes the row,
 * then hands the event to Reminders::DoMyEvent under the row's id, all in one transaction.
 * Removing goes by the same id, event first and row second. When either fails, the transaction is
 * rolled back and the calendar store, which holds events in memory, is loaded again if it may have
 * changed. Memo notes share the row writing but never touch the calendar.
 */
#include "followup/logic/SpecialReminders.h"

#include "followup/logic/CalendarStore.h"
#include "followup/logic/ContactRecords.h"
#include "followup/logic/LunarCalendar.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>

namespace SpecialReminders {

namespace {
// Returns false whether or not the caller wants the text, so a failing path can end in a single
// return.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The order must match the column lists of both statements in writeRow, which bind by position;
// the update appends the id for its where clause.
QVariantList rowValues(const Record& r)
{
    return {r.customId, r.recNo, DbDates::bind(r.recTime), r.whoDo, r.howDo, DbDates::bind(r.nextTime), r.recSubject,
        r.recContent, r.nextContent, r.isDone ? 1 : 0};
}

// Writes the row inside the caller's transaction; a new one gets its id.
bool writeRow(const QSqlDatabase& db, Record* r, const QString& deletedText, QString* error)
{
    QString problem;
    // Id 0 marks a row not stored yet. The new id is put into the caller's record because the
    // calendar event needs it as key.
    if (r->id == 0) {
        QSqlQuery insert = Db::query(db,
            QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, whoDo, howDo, nextTime, "
                           "recSubject, recContent, NextContent, isDone) values (?,?,?,?,?,?,?,?,?,?)"),
            rowValues(*r), &problem);
        if (problem.isEmpty()) {
            r->id = insert.lastInsertId().toInt();
            if (r->id <= 0)
                problem = QStringLiteral("新记录没有编号。");
        }
    } else {
        QSqlQuery update = Db::query(db,
            QStringLiteral("update S_CustomHistory set CustomId = ?, recNo = ?, recTime = ?, whoDo = ?, howDo = ?, "
                           "nextTime = ?, recSubject = ?, recContent = ?, NextContent = ?, isDone = ? "
                           "where CHistoryID = ?"),
            rowValues(*r) << r->id, &problem);
        // An update that hits no row is no SQL error, so the count is checked: the row was deleted
        // meanwhile, and the caller's text says so.
        if (problem.isEmpty() && update.numRowsAffected() == 0)
            problem = deletedText;
    }
    return problem.isEmpty() || fail(error, problem);
}

// A day of a month in a year, the last day of the month when that year's month is shorter.
QDate dayInYear(int year, int month, int day)
{
    // Day 1 exists in every month, so the month's length can be asked safely: 29 February in 2025
    // gives min(29, 28), the 28th.
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}
} // namespace

// The id stays 0, so the first save inserts the record.
Record newRecord(int customId, const QString& recNo)
{
    Record r;
    r.customId = customId;
    r.recNo = recNo;
    r.isDone = true;
    r.recTime = QDateTime(Clock::today(), QTime(0, 0));
    return r;
}

bool load(const QSqlDatabase& db, int historyId, Record* record, QString* error)
{
    QString problem;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CHistoryID, CustomId, recNo, recTime, whoDo, howDo, nextTime, recSubject, recContent, "
                       "NextContent, isDone from S_CustomHistory where CHistoryID = ?"),
        {historyId}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    // No row leaves the error untouched, which lets a caller tell a missing row from a failed
    // query. The record is only assigned at the end, so it keeps its old content in both cases.
    if (!q.next())
        return false;
    Record r;
    r.id = q.value(0).toInt();
    // A null customer reads as -1, the default of Record, and not as 0, which toInt would give.
    r.customId = q.value(1).isNull() ? -1 : q.value(1).toInt();
    r.recNo = q.value(2).toString();
    r.recTime = DbDates::fromValue(q.value(3));
    r.whoDo = q.value(4).toString();
    r.howDo = q.value(5).toString();
    r.nextTime = DbDates::fromValue(q.value(6));
    r.recSubject = q.value(7).toString();
    r.recContent = q.value(8).toString();
    r.nextContent = q.value(9).toString();
    // The flag may be stored as a number or as text; "true" converts to 0 as a number, hence the
    // second test.
    r.isDone
        = q.value(10).toInt() != 0 || q.value(10).toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    *record = r;
    return true;
}

int noticeDays(const QString& howDo)
{
    bool ok = false;
    const int days = howDo.trimmed().toInt(&ok);
    // " 7 " reads as 7, while "32", "-1" and "abc" read as 0.
    return ok && days >= 0 && days <= kMostNoticeDays ? days : 0;
}

bool schedule(const Record& reminder, const QDate& today, Schedule* plan, QString* error)
{
    const QDate date = reminder.nextTime.date();
    if (!date.isValid())
        return fail(error, QStringLiteral("请填写提醒日期。"));
    Schedule s;
    s.lead = noticeDays(reminder.howDo);
    // A one-time reminder keeps its date even when that is past, and runs from 0:00 to 0:30.
    if (reminder.whoDo == kOnce) {
        s.kind = Reminders::Kind::SpecialOnce;
        s.start = QDateTime(date, QTime(0, 0));
        s.end = s.start.addSecs(1800);
    } else if (reminder.whoDo == kSolarYearly) {
        // Today itself still counts. With 29 February and today 1 March 2025, this year's day is
        // 28 February, already past, so 28 February 2026 is taken.
        QDate day = dayInYear(today.year(), date.month(), date.day());
        if (day < today)
            day = dayInYear(today.year() + 1, date.month(), date.day());
        s.kind = Reminders::Kind::SpecialYearly;
        s.start = QDateTime(day, QTime(0, 1));
        s.end = QDateTime(day, QTime(0, 30));
        s.descriptionSuffix = QStringLiteral("[每年公历提醒]");
    } else if (reminder.whoDo == kLunarYearly) {
        const THzDate lunar = LunarCalendar::ToLunar(date);
        if (lunar.isEmpty()) {
            return fail(error,
                QStringLiteral("公历日期 %1 没有农历日期（农历从1900年1月31日算到2100年12月31日）。")
                    .arg(date.toString(QStringLiteral("yyyy-M-d"))));
        }
        // Only month and day matter to nlToGl, which ignores the year. 17 September 2024 is the
        // 15th of lunar month 8, so the text is "2024-8-15".
        s.lunarDate = QStringLiteral("%1-%2-%3").arg(lunar.Year).arg(lunar.Month).arg(lunar.Day);
        const QDate day = Reminders::nlToGl(today, s.lunarDate, 0);
        if (!day.isValid()) {
            return fail(error,
                QStringLiteral("农历%1月%2日在今天以后没有可以提醒的日子（农历只算到2100年）。")
                    .arg(lunar.Month)
                    .arg(lunar.Day));
        }
        // Both yearly types share this kind; the filled lunarDate sets this one apart.
        s.kind = Reminders::Kind::SpecialYearly;
        s.start = QDateTime(day, QTime(0, 1));
        s.end = QDateTime(day, QTime(0, 30));
        s.descriptionSuffix = QStringLiteral("[每年农历提醒]");
    } else {
        return fail(error, QStringLiteral("请选择提醒类型。"));
    }
    *plan = s;
    return true;
}

bool saveNotice(const QSqlDatabase& db, CalendarStore& calendar, const Record& reminder, const QString& customerName,
    const QDate& today, Record* saved, QString* error)
{
    // The event is worked out first: a reminder that cannot have one is not written at all.
    Schedule plan;
    if (!schedule(reminder, today, &plan, error))
        return false;
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    Record r = reminder;
    // Set here whatever the caller passed, since removeNotice deletes only rows with this mark.
    r.recNo = ContactRecords::kNotice;
    QString problem;
    bool calendarTouched = false;
    if (writeRow(db, &r, QStringLiteral("这条特别提醒已被删除。"), &problem)) {
        calendarTouched = true;
        const QString description = customerName + QStringLiteral("：") + r.recSubject + plan.descriptionSuffix;
        // Runs after writeRow because a new row has its id, the event's key, only then. The
        // outcome is read from the problem text, which also decides about the commit.
        Reminders::DoMyEvent(calendar, plan.kind, QString::number(r.id), description, r.recContent, plan.lunarDate,
            plan.start, plan.end, true, plan.lead, &problem);
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        // The store must hold nothing that the file does not.
        if (calendarTouched)
            calendar.loadEvents();
        return fail(error, problem);
    }
    // Handed out only after the commit, so a caller never receives the id of a row that was rolled
    // back.
    if (saved)
        *saved = r;
    return true;
}

bool removeNotice(const QSqlDatabase& db, CalendarStore& calendar, int historyId, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    QString problem;
    // Serves as both start and end: with the checkbox state false no event is added, so the times
    // need not form a span.
    const QDateTime now = Clock::now();
    // Kinds "4" and "5" share the key: one call removes the event of either type.
    const bool calendarTouched
        = Reminders::DoMyEvent(calendar, Reminders::Kind::SpecialOnce, QString::number(historyId),
            QStringLiteral("清除"), QStringLiteral("清除"), QString(), now, now, false, 0, &problem);
    if (calendarTouched) {
        // The recNo condition keeps a memo's id from deleting the memo.
        Db::exec(db, QStringLiteral("delete from S_CustomHistory where CHistoryID = ? and recNo = ?"),
            {historyId, ContactRecords::kNotice}, &problem);
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        calendar.loadEvents();
        return fail(error, problem);
    }
    return true;
}

// One statement does all the writing, so no transaction is opened here.
bool saveRemark(const QSqlDatabase& db, const Record& remark, Record* saved, QString* error)
{
    Record r = remark;
    r.recNo = ContactRecords::kRemark;
    if (!writeRow(db, &r, QStringLiteral("这条备忘记事已被删除。"), error))
        return false;
    if (saved)
        *saved = r;
    return true;
}

// A reminder's id deletes nothing here, so its event cannot be left without a row.
bool removeRemark(const QSqlDatabase& db, int historyId, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from S_CustomHistory where CHistoryID = ? and recNo = ?"),
        {historyId, ContactRecords::kRemark}, error);
}

} // namespace SpecialReminders
