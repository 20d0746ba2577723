/*
 * Reads, numbers, saves and deletes the follow-up records in S_CustomHistory and keeps their
 * calendar events in step. Saving and deleting change the rows and the calendar inside one
 * transaction and commit last; on a failure they roll back first and then reload the calendar
 * store if it may have changed. A record and its event are tied by the record's key, so a new
 * record is inserted before its event is made. The bulk deletes differ in how they fill a
 * temporary key table and share the rest.
 */
#include "followup/logic/ContactRecords.h"

#include "followup/logic/CalendarStore.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace ContactRecords {

namespace {
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A flag may be stored as a number or a word: “1”, “True” and “是” are true; null, “0” and other
// words are false.
bool boolOf(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("是")
        || text.toInt() != 0;
}

// `sql` takes one key and has to select key, name, company and directory name in this order. A
// missing row answers false with an empty error text, which tells it from a failed read;
// `customer` is untouched then.
bool readCustomer(const QSqlDatabase& db, const QString& sql, int key, Customer* customer, QString* error)
{
    QString err;
    QSqlQuery q = Db::query(db, sql, {key}, &err);
    if (!err.isEmpty())
        return fail(error, err);
    if (!q.next())
        return fail(error, QString());
    customer->customId = q.value(0).toInt();
    customer->name = q.value(1).toString();
    customer->company = q.value(2).toString();
    customer->nodeName = q.value(3).toString();
    return true;
}

// A text of digits only, of a length from `shortest` to `longest`.
bool isNumber(const QString& text, int shortest, int longest)
{
    if (text.size() < shortest || text.size() > longest)
        return false;
    // Compared with the ASCII digits, since QChar::isDigit also accepts digits of other scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

bool loadCustomer(const QSqlDatabase& db, int customId, Customer* customer, QString* error)
{
    // A customer whose directory row is missing still has his records.
    return readCustomer(db,
        QStringLiteral("select S_CustomInfo.CustomId, S_CustomInfo.CustomName, S_CustomInfo.CustomCompany, "
                       "S_ClassType.NodeName from S_CustomInfo left join S_ClassType "
                       "on S_ClassType.ClassId = S_CustomInfo.NodeId where S_CustomInfo.CustomId = ?"),
        customId, customer, error);
}

// The inner join gives no row when the record's customer is gone, while a missing directory just
// leaves nodeName empty.
bool customerOfRecord(const QSqlDatabase& db, int historyId, Customer* customer, QString* error)
{
    return readCustomer(db,
        QStringLiteral("select S_CustomInfo.CustomId, S_CustomInfo.CustomName, S_CustomInfo.CustomCompany, "
                       "S_ClassType.NodeName from S_CustomHistory "
                       "join S_CustomInfo on S_CustomInfo.CustomId = S_CustomHistory.CustomId "
                       "left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.NodeId "
                       "where S_CustomHistory.CHistoryID = ?"),
        historyId, customer, error);
}

bool loadRecord(const QSqlDatabase& db, int historyId, Record* record, QString* error)
{
    QString err;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CHistoryID, CustomId, recNo, recTime, whoDo, recSubject, howDo, recContent, isDone, "
                       "nextTime, NextContent from S_CustomHistory where CHistoryID = ?"),
        {historyId}, &err);
    if (!err.isEmpty())
        return fail(error, err);
    if (!q.next())
        return fail(error, QString());
    // Filled apart and copied at the end, so `record` is not touched on a failure.
    Record r;
    r.id = q.value(0).toInt();
    // toInt would turn a null into 0; -1 keeps a record without a customer apart from that key.
    r.customId = q.value(1).isNull() ? -1 : q.value(1).toInt();
    r.recNo = q.value(2).toString();
    r.recTime = DbDates::fromValue(q.value(3));
    r.whoDo = q.value(4).toString();
    r.recSubject = q.value(5).toString();
    r.howDo = q.value(6).toString();
    r.recContent = q.value(7).toString();
    r.isDone = boolOf(q.value(8));
    r.nextTime = DbDates::fromValue(q.value(9));
    r.nextContent = q.value(10).toString();
    *record = r;
    return true;
}

// Seven is the least width, not a limit: 42 gives 0000042 and 12345678 stays as it is.
QString formatRecNo(qint64 number)
{
    return QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0'));
}

// The result is the highest number plus one, so gaps are not filled, and the first number is
// 0000001. After 9999999 comes 10000000, which the first query finds on the next call, giving
// 10000001.
bool nextRecNo(const QSqlDatabase& db, QString* recNo, QString* error)
{
    // Numbers past 9999999 have eight digits or more and no leading zero: they sort above the seven-digit ones
    // by their length, so they are looked for first. Both reads walk the index on recNo over digit texts only.
    QString err;
    qint64 highest = 0;
    // “:” follows “9” in ASCII, so the range ends after the texts that begin with a digit. Eight
    // digits with a leading zero sort below the lower bound and are left out.
    QSqlQuery longer = Db::query(db,
        QStringLiteral("select recNo from S_CustomHistory where recNo >= '10000000' and recNo < ':' "
                       "and length(recNo) between 8 and 11"),
        {}, &err);
    while (longer.next()) {
        const QString text = longer.value(0).toString();
        // A text such as 1234567A passes the query and is dropped here. The maximum is taken by
        // value, because as text 99999999 sorts above 100000000.
        if (isNumber(text, 8, 11))
            highest = std::max(highest, text.toLongLong());
    }
    if (!err.isEmpty())
        return fail(error, err);
    if (highest == 0) {
        // Among texts of seven digits the text order is the order of the numbers, so the first row
        // is enough.
        QSqlQuery seven = Db::query(db,
            QStringLiteral("select recNo from S_CustomHistory where recNo >= '0000000' and recNo < ':' "
                           "and length(recNo) = 7 and recNo not glob '*[^0-9]*' order by recNo desc limit 1"),
            {}, &err);
        if (!err.isEmpty())
            return fail(error, err);
        if (seven.next())
            highest = seven.value(0).toString().toLongLong();
    }
    *recNo = formatRecNo(highest + 1);
    return true;
}

QDateTime withWorkingHour(const QDateTime& nextTime)
{
    // A day at 0:00 becomes 9:00 of that day; 0:30 and an invalid time come back unchanged.
    // Seconds are not looked at, so 0:00:20 moves too.
    if (nextTime.isValid() && nextTime.time().hour() == 0 && nextTime.time().minute() == 0)
        return QDateTime(nextTime.date(), QTime(9, 0));
    return nextTime;
}

QString reminderDescription(const Customer& customer, const QString& shownName)
{
    return customer.company + shownName + QStringLiteral("：提醒您联系");
}

bool save(const QSqlDatabase& db, CalendarStore& calendar, const SaveRequest& request, Record* saved, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    Record r = request.record;
    bool calendarTouched = false;
    QString problem;
    // Captured by reference, so a number given by nextRecNo below is in the list when it is built.
    // The order is that of the columns in both statements; the update appends the key.
    const auto values = [&r] {
        return QVariantList {r.customId, r.recNo, DbDates::bind(r.recTime), r.whoDo, r.recSubject, r.howDo,
            r.recContent, r.isDone ? 1 : 0, DbDates::bind(r.nextTime), r.nextContent};
    };

    if (r.id == 0) {
        // The number shown when the record was begun, unless another record took it meanwhile.
        const bool taken = r.recNo.isEmpty()
            || Db::scalar(
                   db, QStringLiteral("select count(*) from S_CustomHistory where recNo = ?"), {r.recNo}, &problem)
                    .toInt()
                > 0;
        // An empty number counts as taken, so a record saved without one is numbered here.
        if (problem.isEmpty() && taken)
            nextRecNo(db, &r.recNo, &problem);
        if (problem.isEmpty()) {
            QSqlQuery insert = Db::query(db,
                QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, whoDo, recSubject, howDo, "
                               "recContent, isDone, nextTime, NextContent) values (?,?,?,?,?,?,?,?,?,?)"),
                values(), &problem);
            if (problem.isEmpty())
                r.id = insert.lastInsertId().toInt();
        }
    } else {
        QSqlQuery update = Db::query(db,
            QStringLiteral("update S_CustomHistory set CustomId = ?, recNo = ?, recTime = ?, whoDo = ?, "
                           "recSubject = ?, howDo = ?, recContent = ?, isDone = ?, nextTime = ?, NextContent = ? "
                           "where CHistoryID = ?"),
            values() << r.id, &problem);
        // Ending as a problem keeps the customer's dates and the calendar from being changed for a
        // record that is gone.
        if (problem.isEmpty() && update.numRowsAffected() == 0)
            problem = QStringLiteral("这条交流记录已被删除。");
    }

    if (problem.isEmpty() && request.stampCustomer) {
        // A record dated back never moves the customer's last follow-up back.
        const QVariant day = DbDates::bind(r.recTime.isValid() ? r.recTime : QDateTime(Clock::today(), QTime(0, 0)));
        // The two dates are judged apart: with LastTraceDate on the 10th and alarmDate on the 1st,
        // a record of the 5th leaves the first and moves the second. `day` is bound four times, to
        // compare and to set both columns.
        Db::exec(db,
            QStringLiteral("update S_CustomInfo set "
                           "LastTraceDate = case when coalesce(LastTraceDate, '') = '' or LastTraceDate < ? then ? "
                           "else LastTraceDate end, "
                           "alarmDate = case when coalesce(alarmDate, '') = '' or alarmDate < ? then ? "
                           "else alarmDate end where CustomId = ?"),
            {day, day, day, day, r.customId}, &problem);
    }

    if (problem.isEmpty() && request.nextTimeChanged) {
        const bool create = r.nextTime.isValid();
        const QDateTime start = create ? r.nextTime : QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        // Set before the call, because a call that fails halfway may already have changed the
        // store.
        calendarTouched = true;
        // A new record has its id since the insert above. The event lasts 1800 seconds, for
        // example 9:00 to 9:30; without a valid nextTime, 1900-01-01 just fills the start.
        Reminders::DoMyEvent(calendar, Reminders::Kind::NextContact, QString::number(r.id), request.reminderDescription,
            r.nextContent, QString(), start, start.addSecs(1800), create, 0, &problem);
    }

    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        // The rollback comes first: a reload before it could read this transaction's rows back
        // into the store.
        tx.rollback();
        // The store holds nothing the file does not.
        if (calendarTouched)
            calendar.loadEvents();
        return fail(error, problem);
    }
    // The caller gets the new key and number only after the commit.
    if (saved)
        *saved = r;
    return true;
}

bool remove(const QSqlDatabase& db, CalendarStore& calendar, int historyId, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    QString problem;
    const QDateTime now = Clock::now();
    const bool calendarTouched
        = Reminders::DoMyEvent(calendar, Reminders::Kind::NextContact, QString::number(historyId),
            QStringLiteral("清除"), QStringLiteral("清除"), QString(), now, now, false, 0, &problem);
    if (calendarTouched)
        Db::exec(db, QStringLiteral("delete from S_CustomHistory where CHistoryID = ?"), {historyId}, &problem);
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        // Reloaded after a failure at any step, since the calendar call may have changed the store
        // even when it answered false.
        calendar.loadEvents();
        return fail(error, problem);
    }
    return true;
}

namespace {
// A temporary table is seen by its own connection alone, so `calendar` has to work on the
// connection of `db`: its delete reads these keys.
const QString kKeys = QStringLiteral("temp.OrvaneRemovedContacts");

// The keys go into a temporary table of the connection, so that any number of them costs one statement per table.
bool removeKeyed(const QSqlDatabase& db, CalendarStore& calendar, const std::function<bool(QString*)>& fillKeys,
    int* removed, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    QString problem;
    bool calendarTouched = false;
    int count = 0;
    Db::exec(db, QStringLiteral("drop table if exists ") + kKeys, {}, &problem);
    if (problem.isEmpty())
        Db::exec(
            db, QStringLiteral("create table ") + kKeys + QStringLiteral(" (id integer primary key)"), {}, &problem);
    // A filler has to report its failure through `problem`, which stops the later steps; its
    // return value is not looked at.
    if (problem.isEmpty())
        fillKeys(&problem);
    // Only contact records: the keys of special reminders and memos are passed over.
    if (problem.isEmpty()) {
        // Has to come before the two deletes below, which take whatever keys are left. Given 3, 4
        // and 5, with 4 not a contact record, 3 and 5 stay; keys without a record go too.
        Db::exec(db,
            QStringLiteral("delete from ") + kKeys
                + QStringLiteral(" where id not in (select CHistoryID from S_CustomHistory where ") + kOnlyContacts
                + QStringLiteral(" and CHistoryID in (select id from ") + kKeys + QStringLiteral("))"),
            {}, &problem);
    }
    if (problem.isEmpty()) {
        calendarTouched = true;
        // The event holds its key as text, so the ids are cast to match. UserField0 keeps out
        // events of another kind that carry the same number.
        calendar.deleteEvents(
            QStringLiteral("UserField0 = ? and UserField1 in (select cast(id as text) from ") + kKeys + ')',
            {Reminders::Kind::NextContact}, nullptr, &problem);
    }
    if (problem.isEmpty()) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("delete from S_CustomHistory where CHistoryID in (select id from ") + kKeys + ')', {},
            &problem);
        if (problem.isEmpty())
            count = q.numRowsAffected();
    }
    if (problem.isEmpty())
        Db::exec(db, QStringLiteral("drop table ") + kKeys, {}, &problem);
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        // The rollback undoes the create but can bring back an older table that the first step
        // dropped. An error here is not collected, so the first problem stays the one reported.
        Db::exec(db, QStringLiteral("drop table if exists ") + kKeys);
        if (calendarTouched)
            calendar.loadEvents();
        return fail(error, problem);
    }
    if (removed)
        *removed = count;
    return true;
}
} // namespace

bool removeMany(
    const QSqlDatabase& db, CalendarStore& calendar, const QList<int>& historyIds, int* removed, QString* error)
{
    return removeKeyed(
        db, calendar,
        [&](QString* problem) {
            // One prepared insert serves the whole list. The primary key ignores repeats, so 5, 5
            // and 7 make two keys; an empty list deletes nothing.
            QSqlQuery insert(db);
            if (!insert.prepare(
                    QStringLiteral("insert or ignore into ") + kKeys + QStringLiteral(" (id) values (?)"))) {
                *problem = Db::errorText(db, insert.lastError());
                return false;
            }
            for (int id : historyIds) {
                insert.bindValue(0, id);
                if (!insert.exec()) {
                    *problem = Db::errorText(db, insert.lastError());
                    return false;
                }
            }
            return true;
        },
        removed, error);
}

bool removeFound(const QSqlDatabase& db, CalendarStore& calendar, const QString& keySelect, const QVariantList& values,
    int* removed, QString* error)
{
    return removeKeyed(
        db, calendar,
        [&](QString* problem) {
            // `keySelect` becomes part of the statement as it stands: it has to select one integer
            // column, its placeholders filled from `values` in order. Running inside the
            // transaction, it finds keys in the same state of the file that the deletes work on.
            return Db::exec(db, QStringLiteral("insert or ignore into ") + kKeys + QStringLiteral(" (id) ") + keySelect,
                values, problem);
        },
        removed, error);
}

} // namespace ContactRecords
