/*
 * Deletes, moves and refreshes customers by id, stages them for messages and envelopes, and
 * records incoming calls. Functions that must succeed as a whole open a transaction, keep the
 * first failure in a local text, stop their loop once it is filled, and then commit or roll back.
 * Deletion also involves the CustomerCalendar, which takes part in the transaction and has to be
 * told when it is undone. Refreshing the derived columns opens no transaction, so whether it is
 * all or nothing is up to its caller.
 */
#include "customers/logic/CustomerBook.h"

#include "core/logic/CustomerCalendar.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace CustomerBook {

// One sale is enough to answer, hence the limit. A false alone does not prove that there are no
// sales: the deleting functions also look at the error text before they go on.
bool hasSales(const QSqlDatabase& db, int customId, QString* error)
{
    return Db::scalar(
        db, QStringLiteral("select SaleNo from S_SaleMaster where CustomId = ? limit 1"), {customId}, error)
        .isValid();
}

namespace {

// Everything kept for one customer, then his row; inside the caller's transaction.
bool deleteRows(const QSqlDatabase& db, int customId, CustomerCalendar* calendar, QString* problem)
{
    // The reminders go through the calendar, not through a plain statement, so that it knows of
    // the removal. Nothing is committed here; a false leaves earlier steps in place for the caller
    // to roll back.
    if (!calendar->removeCustomer(db, customId, problem))
        return false;
    // Each statement takes the customer's id as its single value, since the loop binds nothing
    // else. A new table with rows per customer belongs before the last step, which removes the
    // customer himself.
    static const char* const steps[] = {
        "delete from S_CustomHistory where CustomId = ?",
        "delete from S_TelRecord where CustomId = ?",
        "delete from S_PrintCoverTemp where customId = ?",
        "delete from S_GroupEmailTemp where customId = ?",
        "delete from S_CustomInfo where CustomId = ?",
    };
    for (const char* step : steps) {
        if (!Db::exec(db, QString::fromLatin1(step), {customId}, problem))
            return false;
    }
    return true;
}

// Prefers the calendar passed in and falls back on the shared instance. When neither exists it
// returns null and fills problem, so callers test the pointer before they open a transaction.
CustomerCalendar* calendarOr(CustomerCalendar* calendar, QString* problem)
{
    if (!calendar)
        calendar = CustomerCalendar::instance();
    if (!calendar)
        *problem = CustomerCalendar::missing();
    return calendar;
}

} // namespace

DeleteOutcome deleteCustomer(const QSqlDatabase& db, int customId, CustomerCalendar* calendar, QString* error)
{
    QString problem;
    calendar = calendarOr(calendar, &problem);
    if (!calendar) {
        if (error)
            *error = problem;
        return DeleteOutcome::Failed;
    }
    Db::Transaction tx(db);
    problem = tx.error();
    // At this return nothing has been written and the calendar has not been touched, so neither a
    // rollback text nor a call to rolledBack is needed.
    if (problem.isEmpty() && hasSales(db, customId, &problem))
        return DeleteOutcome::HasSales;
    // Must be taken before deleteRows: afterwards a filled problem would no longer tell whether
    // the calendar had been reached. It is false when the transaction did not start or the sales
    // check failed.
    const bool remindersTouched = problem.isEmpty();
    // The return value is not used; the outcome is read from problem. Every failing step in
    // deleteRows must therefore leave a text there, or the deletion would go on to the commit.
    if (problem.isEmpty())
        deleteRows(db, customId, calendar, &problem);
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        // The database is restored first and the calendar told second, so the reminders are back
        // in the tables when it hears of it.
        tx.rollback();
        if (remindersTouched)
            calendar->rolledBack();
        if (error)
            *error = problem;
        return DeleteOutcome::Failed;
    }
    return DeleteOutcome::Deleted;
}

// All or nothing for the customers without sales; one with sales is passed over and counted, which
// is no error. Of five ids, one with sales, a full run gives deleted 4 and withSales 1.
DeleteResult deleteCustomers(
    const QSqlDatabase& db, const QList<int>& customIds, const Progress& progress, CustomerCalendar* calendar)
{
    DeleteResult result;
    calendar = calendarOr(calendar, &result.error);
    if (!calendar) {
        result.ok = false;
        return result;
    }
    Db::Transaction tx(db);
    QString problem = tx.error();
    const bool remindersTouched = problem.isEmpty();
    for (qsizetype i = 0; i < customIds.size() && problem.isEmpty(); ++i) {
        // Asked before each customer with the number already handled: three ids give 0, 1 and 2,
        // and 3 follows only after the commit. A false here cancels the whole run, not just the
        // rest.
        if (progress && !progress(int(i), int(customIds.size()))) {
            result.cancelled = true;
            break;
        }
        const int id = customIds.at(i);
        if (hasSales(db, id, &problem)) {
            ++result.withSales;
            continue;
        }
        // The sales check may have failed and answered false, so problem is tested again before
        // anything is deleted.
        if (problem.isEmpty() && deleteRows(db, id, calendar, &problem))
            ++result.deleted;
    }
    if (problem.isEmpty() && !result.cancelled && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty() || result.cancelled) {
        tx.rollback();
        if (remindersTouched)
            calendar->rolledBack();
        // The rollback brought every customer back, so the counts gathered so far no longer hold.
        // A cancelled run still has ok true, with cancelled telling it apart from a finished one.
        result.deleted = 0;
        result.withSales = 0;
        result.ok = problem.isEmpty();
        result.error = problem;
        return result;
    }
    if (progress)
        progress(int(customIds.size()), int(customIds.size()));
    return result;
}

// Recomputes the stored columns from the current name, company and mobile number. It stops at the
// first failure, and customers already written stay so unless the caller's own transaction undoes
// them.
bool refreshDerived(const QSqlDatabase& db, const QList<int>& customIds, Derived what, QString* error)
{
    const bool initials = int(what) & int(Derived::Initials);
    const bool carrier = int(what) & int(Derived::Carrier);
    QSqlQuery read(db);
    QSqlQuery write(db);
    QString set;
    if (initials)
        set = QStringLiteral("NAMEPY = ?, COMPANYPY = ?");
    // Both parts give "NAMEPY = ?, COMPANYPY = ?, MobileType = ?", the carrier alone gives
    // "MobileType = ?". At least one part must be asked for, since an empty list makes no valid
    // update.
    if (carrier)
        set += QLatin1String(set.isEmpty() ? "" : ", ") + QStringLiteral("MobileType = ?");
    if (!read.prepare(QStringLiteral("select CustomName, CustomCompany, mobileNo from S_CustomInfo where CustomId = ?"))
        || !write.prepare(QStringLiteral("update S_CustomInfo set %1 where CustomId = ?").arg(set))) {
        // The second prepare runs only if the first succeeded, so the read query's error, if it
        // has one, is the cause; otherwise it is the write query's.
        if (error)
            *error = (read.lastError().isValid() ? read : write).lastError().text();
        return false;
    }
    for (int id : customIds) {
        read.addBindValue(id);
        if (!read.exec()) {
            if (error)
                *error = read.lastError().text();
            return false;
        }
        // An id without a row is passed over and does not make the call fail.
        if (!read.next())
            continue;
        // Values are bound by position, so these blocks must follow the order in which the column
        // list was built, with the id last.
        if (initials) {
            write.addBindValue(searchInitials(read.value(0).toString()));
            write.addBindValue(searchInitials(read.value(1).toString()));
        }
        if (carrier) {
            const QString mobile = read.value(2).toString().trimmed();
            // A blank number binds a null, which clears a carrier left from an earlier number.
            write.addBindValue(mobile.isEmpty() ? QString() : GetMobileCarrier(mobile));
        }
        write.addBindValue(id);
        if (!write.exec()) {
            if (error)
                *error = write.lastError().text();
            return false;
        }
    }
    return true;
}

int moveCustomers(const QSqlDatabase& db, const QList<int>& customIds, int classId, QString* error)
{
    Db::Transaction tx(db);
    QString problem = tx.error();
    int moved = 0;
    for (int id : customIds) {
        if (!problem.isEmpty())
            break;
        QSqlQuery q = Db::query(
            db, QStringLiteral("update S_CustomInfo set NodeId = ? where CustomId = ?"), {classId, id}, &problem);
        // An id that matches no customer adds 0: moving ids 4 and 9 when 9 does not exist returns
        // 1. A failure returns -1, so 0 remains a valid answer, as for an empty list.
        if (problem.isEmpty())
            moved += q.numRowsAffected();
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        if (error)
            *error = problem;
        return -1;
    }
    return moved;
}

Staged stageGroupMessage(const QSqlDatabase& db, const QList<int>& customIds)
{
    Staged result;
    Db::Transaction tx(db);
    QString problem = tx.error();
    // Emptying the table belongs to the same transaction as filling it, so a failure brings the
    // previous list back.
    if (problem.isEmpty())
        Db::exec(db, QStringLiteral("delete from Temp_Ready_sms"), {}, &problem);
    for (int id : customIds) {
        if (!problem.isEmpty())
            break;
        // The left join keeps a customer whose directory does not exist; his nodeName is then
        // null.
        QSqlQuery c = Db::query(db,
            QStringLiteral("select S_CustomInfo.CustomName, S_CustomInfo.mobileNo, S_CustomInfo.MobileType, "
                           "S_CustomInfo.CustomPosition, S_CustomInfo.CustomSex, S_CustomInfo.MyField10, "
                           "S_CustomInfo.NowPoint, S_ClassType.NodeName from S_CustomInfo "
                           "left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.NodeId "
                           "where S_CustomInfo.CustomId = ?"),
            {id}, &problem);
        // A customer who is gone counts neither as staged nor as skipped, so the two may add up to
        // less than the ids given. After a failed query the check at the top of the loop ends it.
        if (!problem.isEmpty() || !c.next())
            continue;
        const QString mobile = c.value(1).toString();
        if (mobile.trimmed().isEmpty()) {
            ++result.skipped;
            continue;
        }
        // StrDef1 receives MyField10 and StrDef2 the points as text with two decimals: 12.5 gives
        // "12.50" and an empty value "0.00".
        Db::exec(db,
            QStringLiteral("insert into Temp_Ready_sms (mobileNo, CustomName, MobileType, CustomPosition, CustomSex, "
                           "StrDef1, StrDef2, nodeName) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {mobile, c.value(0), c.value(2), c.value(3), c.value(4), c.value(5),
                QString::number(c.value(6).toDouble(), 'f', 2), c.value(7)},
            &problem);
        if (problem.isEmpty())
            ++result.staged;
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        result = Staged {};
        result.ok = false;
        result.error = problem;
    }
    return result;
}

// Adds to the queue without emptying it, unlike stageGroupMessage, so envelopes queued earlier
// remain.
bool queueEnvelopes(const QSqlDatabase& db, const QList<int>& customIds, QString* error)
{
    Db::Transaction tx(db);
    QString problem = tx.error();
    for (int id : customIds) {
        if (!problem.isEmpty())
            break;
        Db::exec(db, QStringLiteral("insert into S_PrintCoverTemp (customId) values (?)"), {id}, &problem);
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

int appendIncomingCall(const QSqlDatabase& db, int customId, const QString& callerNumber, const QString& callKind,
    const QDateTime& when, QString* error)
{
    QSqlQuery q(db);
    // The caller's number, the kind of call and the time go to userDefField1, 2 and 10. Fields 3
    // to 5 are set to empty texts rather than left null. The four values below must be bound in
    // this order.
    if (!q.prepare(QStringLiteral("insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField3, "
                                  "userDefField4, userDefField5, userDefField10) values (?, ?, ?, '', '', '', ?)"))) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return -1;
    }
    q.addBindValue(customId);
    q.addBindValue(callerNumber);
    q.addBindValue(callKind);
    q.addBindValue(DbDates::bind(when));
    if (!q.exec()) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return -1;
    }
    // The new record's id, by which the caller can find the call again; -1 stands for a failure.
    return q.lastInsertId().toInt();
}

// Blanks around the number are allowed: " 30 " gives 30. A missing row, an empty text or one such
// as "30 days" gives 0.
int daysWithoutContact(const QSqlDatabase& db)
{
    const QString text = Db::scalar(db, QStringLiteral("select userDefField1 from s_comSetup limit 1")).toString();
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    return ok ? days : 0;
}

// Stores the text as given, without checking that it is a number; daysWithoutContact decides that
// when it reads it.
bool setDaysWithoutContact(const QSqlDatabase& db, const QString& text, QString* error)
{
    return Db::exec(db, QStringLiteral("update s_comSetup set userDefField1 = ?"), {text}, error);
}

} // namespace CustomerBook
