/*
 * Builds and runs the SQL behind the lists of received and sent messages. A filter becomes a chain
 * of bound conditions that can be put behind any statement head, and the sent list and the
 * clearing of the log use the same chain, so they cover the same rows. Retrying reads the chosen
 * log rows, sorts out those that cannot be sent again, copies the rest to the sending queue and
 * deletes them from the log, all in one transaction.
 */
#include "messaging/logic/SmsLogQueries.h"

#include "messaging/logic/ReadyQueue.h"
#include "messaging/logic/SmsCompose.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>

namespace SmsLogQueries {

namespace {

/** Conditions joined by " where " and " and ", every value bound. */
class Conditions
{
public:
    void add(const QString& sql, const QVariant& value)
    {
        // The condition and its value are appended together, which keeps the bound values in the
        // order of the placeholders. Each `sql` must therefore hold exactly one "?".
        m_sql += (m_sql.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + sql;
        m_values << value;
    }
    void equal(const QString& column, const QString& text)
    {
        if (!text.trimmed().isEmpty())
            add(column + QStringLiteral(" = ?"), text.trimmed());
    }
    void contains(const QString& column, const QString& text)
    {
        if (!text.trimmed().isEmpty())
            add(column + QStringLiteral(" like ?") + Db::likeEscape(), Db::likeContains(text.trimmed()));
    }
    // Whole days: from the first second of `begin` to the last of `end`.
    void days(const QString& column, const QDate& begin, const QDate& end)
    {
        // Either end may be missing and leaves that side open. With the same day at both ends the
        // range runs from 00:00:00 to 23:59:59 of that day.
        if (begin.isValid())
            add(column + QStringLiteral(" >= ?"), DbDates::text(QDateTime(begin, QTime(0, 0, 0))));
        if (end.isValid())
            add(column + QStringLiteral(" <= ?"), DbDates::text(QDateTime(end, QTime(23, 59, 59))));
    }
    SmsSql over(const QString& select) const { return {select + m_sql, m_values}; }

private:
    QString m_sql;
    QVariantList m_values;
};

int deleteByIds(const QSqlDatabase& db, const QString& table, const QString& key, const QList<qint64>& ids,
    QString* error)
{
    // The table and key names become part of the SQL text, so they have to be constants from the
    // code; only the ids are bound, as a single value.
    QSqlQuery q = Db::query(db,
        QStringLiteral("delete from ") + table + QStringLiteral(" where ") + SmsSqlText::inIds(key),
        {SmsSqlText::idArray(ids)}, error);
    return q.isActive() ? q.numRowsAffected() : -1;
}

Conditions sentConditions(const SentFilter& f)
{
    Conditions c;
    c.equal(QStringLiteral("MobileNo"), f.number);
    // Any other text adds no condition, so a label such as "all" in the filter lists both kinds.
    if (f.success == QStringLiteral("是") || f.success == QStringLiteral("否"))
        c.add(QStringLiteral("isOk = ?"), f.success);
    c.days(QStringLiteral("CurTime"), f.begin, f.end);
    c.contains(QStringLiteral("CustomName"), f.name);
    c.equal(QStringLiteral("nodeName"), f.nodeName);
    c.contains(QStringLiteral("SmsInfo"), f.content);
    return c;
}

} // namespace

SmsSql receivedSelect(const ReceivedFilter& f)
{
    Conditions c;
    c.days(QStringLiteral("sms_time"), f.begin, f.end);
    c.contains(QStringLiteral("CustomName"), f.name);
    c.equal(QStringLiteral("nodeName"), f.nodeName);
    c.equal(QStringLiteral("MobileNo"), f.number);
    c.contains(QStringLiteral("CustomCompany"), f.company);
    c.contains(QStringLiteral("sms_content"), f.content);
    return c.over(QStringLiteral("select sms_id, nodeName, CustomName, CustomCompany, sms_time, MobileNo, "
                                 "sms_content, MobileType, isRead from Receive_Sms"));
}

SmsSql sentSelect(const SentFilter& f)
{
    // The rowid goes out as LogId because deleting and retrying find the log rows by it.
    return sentConditions(f).over(QStringLiteral("select rowid as LogId, isOk, CustomName, nodeName, MobileNo, "
                                                 "CurTime, SmsInfo, OperateTime, mobileSend, MobileType from S_SmsLog"));
}

bool markRead(const QSqlDatabase& db, qint64 smsId, QString* error)
{
    // A null mark counts as unread. A message already read matches nothing, so the answer is false
    // and the caller can tell that no row changed.
    QSqlQuery q = Db::query(db,
        QStringLiteral("update Receive_Sms set isRead = 1 where sms_id = ? and coalesce(isRead, 0) = 0"), {smsId},
        error);
    return q.isActive() && q.numRowsAffected() > 0;
}

int deleteReceived(const QSqlDatabase& db, const QList<qint64>& smsIds, QString* error)
{
    return deleteByIds(db, QStringLiteral("Receive_Sms"), QStringLiteral("sms_id"), smsIds, error);
}

int deleteSent(const QSqlDatabase& db, const QList<qint64>& logIds, QString* error)
{
    return deleteByIds(db, QStringLiteral("S_SmsLog"), QStringLiteral("rowid"), logIds, error);
}

int clearSent(const QSqlDatabase& db, const SentFilter& filter, QString* error)
{
    // A filter with nothing set yields no "where" at all, and the statement then empties the whole
    // log.
    const SmsSql del = sentConditions(filter).over(QStringLiteral("delete from S_SmsLog"));
    QSqlQuery q = Db::query(db, del.sql, del.values, error);
    return q.isActive() ? q.numRowsAffected() : -1;
}

RetryResult retryFailed(const QSqlDatabase& db, const QList<qint64>& logIds)
{
    RetryResult result;
    Db::Transaction tx(db);
    QString problem = tx.error();
    // The rowids that pass the checks, still in the caller's order; both the copy and the deletion
    // work from this list, so exactly the checked rows move.
    QList<qint64> moving;
    if (problem.isEmpty()) {
        // The rows in the order given (json_each keeps it), failed sends only.
        QSqlQuery q = Db::query(db,
            QStringLiteral("select S_SmsLog.rowid, S_SmsLog.MobileNo, S_SmsLog.SmsInfo, S_SmsLog.WholeText is null "
                           "from json_each(?) as ids join S_SmsLog on S_SmsLog.rowid = ids.value "
                           "where S_SmsLog.isOk = '否' order by ids.key"),
            {SmsSqlText::idArray(logIds)}, &problem);
        while (q.next()) {
            // The number is tested first, so a row with a bad number and a cut text is reported
            // only under `badNumbers`. Column 3 is true when the log has no WholeText.
            if (!SmsCompose::isMobileNumber(q.value(1).toString()))
                result.badNumbers << q.value(1).toString();
            else if (q.value(3).toBool() && ReadyQueue::logTextMayBeCut(q.value(2).toString()))
                result.cutTexts << q.value(1).toString(); // the rest of it is gone: sent so, it would seem whole
            else
                moving << q.value(0).toLongLong();
        }
    }
    // With nothing to move the queue is not touched, and the result is still ok with `moved` at 0.
    if (problem.isEmpty() && !moving.isEmpty()) {
        // The queue rows first: a failure after them takes them back with the transaction.
        QSqlQuery insert = Db::query(db,
            QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, CustomName, NodeName, MobileType) "
                           "select coalesce(S_SmsLog.WholeText, S_SmsLog.SmsInfo), S_SmsLog.MobileNo, "
                           "S_SmsLog.CustomName, S_SmsLog.nodeName, "
                           "S_SmsLog.MobileType from json_each(?) as ids join S_SmsLog on S_SmsLog.rowid = ids.value "
                           "order by ids.key"),
            {SmsSqlText::idArray(moving)}, &problem);
        if (problem.isEmpty())
            result.moved = insert.numRowsAffected();
        // The count it returns is not needed here: a failure shows in `problem`, which stops the
        // commit below.
        if (problem.isEmpty())
            deleteSent(db, moving, &problem);
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        // A fresh result drops the numbers collected so far, so a failed retry reports the error
        // alone.
        return RetryResult {false, 0, {}, {}, problem};
    }
    result.ok = true;
    return result;
}

QList<int> customersWithMobile(const QSqlDatabase& db, const QString& number, int limit, QString* error)
{
    // The number is compared exactly as given, without trimming. An empty list can also mean a
    // failed query, which only `error` shows.
    QList<int> ids;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CustomId from S_CustomInfo where mobileNo = ? order by CustomId limit ?"),
        {number, limit}, error);
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

} // namespace SmsLogQueries
