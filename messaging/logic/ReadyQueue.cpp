/*
 * Keeps the outbox in the table Ready_sms and moves its messages into the sent log S_smsLog. A
 * worker claims a row with takeNext, sends it and then calls finish; if finish fails, markUnlogged
 * keeps the outcome on the row, while release undoes a claim. What they share is the column
 * SendState: the cleaning deletes touch only rows at 0, which lets them run beside a sender.
 * recoverInterrupted goes through the same finish to log rows that stayed marked.
 */
#include "messaging/logic/ReadyQueue.h"

#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int kLogTextLength = 200;

// Reads by position, so a select or returning list handed to it must begin with these six columns
// in this order; recoverInterrupted adds SendState as a seventh, at index 6.
QueueRow rowOf(const QSqlQuery& q)
{
    QueueRow row;
    row.id = q.value(0).toLongLong();
    row.smsInfo = q.value(1).toString();
    row.mobileNo = q.value(2).toString();
    row.nodeName = q.value(3).toString();
    row.customName = q.value(4).toString();
    row.mobileType = q.value(5).toString();
    return row;
}

// Answers -1 for a statement that failed and 0 for one that ran but matched nothing, so callers
// can tell the two apart.
int affected(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q = Db::query(db, sql, values, error);
    if (!q.isActive())
        return -1;
    return q.numRowsAffected();
}

bool insertLog(const QSqlDatabase& db, const QueueRow& row, const SentRecord& record, QString* error)
{
    // The whole text goes beside the shown one wherever that may be short of it, so that a retry sends it all.
    const QString shown = ReadyQueue::logText(row.smsInfo);
    // CurTime falls back to the present when the record has no valid time. WholeText stays null
    // for a text of 198 units or fewer; a text of 250 is shown as 200 and kept whole here.
    return Db::exec(db,
        QStringLiteral("insert into S_smsLog (isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, "
                       "MobileType, mobileSend, CurTime, WholeText) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {record.ok ? QStringLiteral("是") : QStringLiteral("否"), record.seconds, shown, row.mobileNo, row.nodeName,
            row.customName, row.mobileType, record.sender, DbDates::bind(record.at.isValid() ? record.at : Clock::now()),
            ReadyQueue::logTextMayBeCut(shown) ? QVariant(row.smsInfo) : QVariant()},
        error);
}

} // namespace

namespace ReadyQueue {

QString filterAll()
{
    return QStringLiteral("全部");
}

QString gridSelect(const QString& carrier, QVariantList* values)
{
    // The grid's columns in the order it shows them, then the ones it keeps hidden.
    QString sql = QStringLiteral("select NodeName, CustomName, MobileType, MobileNo, SmsInfo, cur_time, WhoSend, "
                                 "ReadySmsId, priorType, SendState from Ready_sms");
    // An empty carrier means no filter, just like "全部". The list is touched only when a filter
    // applies, and its one entry belongs to the one placeholder.
    if (carrier != filterAll() && !carrier.isEmpty()) {
        sql += QStringLiteral(" where MobileType = ?");
        values->append(carrier);
    }
    return sql;
}

// With ids 5, 7 and 9 alike and 7 marked, keep is 7, so 5 and 9 go; with none marked, keep is 9.
// The join compares with "is" because "=" would never match rows whose number or text is null.
QString exactDuplicatesSql()
{
    // A number with the same text waiting twice goes once: the newest row stays, or the one being sent. Only the
    // groups that have more than one row are looked at (one pass over the index finds them).
    return QStringLiteral("delete from Ready_sms where ReadySmsId in (select a.ReadySmsId from Ready_sms a join "
                          "(select MobileNo m, SmsInfo s, coalesce(max(case when SendState <> 0 then ReadySmsId end), "
                          "max(ReadySmsId)) keep from Ready_sms group by MobileNo, SmsInfo collate binary "
                          "having count(*) > 1) d on a.MobileNo is d.m and a.SmsInfo is d.s collate binary "
                          "where a.SendState = 0 and a.ReadySmsId <> d.keep)");
}

// SendState is not looked at, so marked rows can be among the ids: for 5, 7 and 9 with one number
// it yields 5 and 7. deleteRepeatedNumbers adds the state condition itself.
QString repeatedNumbersSql()
{
    return QStringLiteral("select a.ReadySmsId from Ready_sms a join (select MobileNo m, max(ReadySmsId) keep "
                          "from Ready_sms group by MobileNo having count(*) > 1) d on a.MobileNo is d.m "
                          "where a.ReadySmsId <> d.keep");
}

int deleteExactDuplicates(const QSqlDatabase& db, QString* error)
{
    return affected(db, exactDuplicatesSql(), {}, error);
}

QSet<qint64> repeatedNumberIds(const QSqlDatabase& db, QString* error)
{
    QSet<qint64> ids;
    QSqlQuery q = Db::query(db, repeatedNumbersSql(), {}, error);
    // A failed query has no rows either, so an empty set alone does not prove that no number
    // repeats.
    while (q.next())
        ids.insert(q.value(0).toLongLong());
    return ids;
}

int deleteRepeatedNumbers(const QSqlDatabase& db, QString* error)
{
    return affected(db,
        QStringLiteral("delete from Ready_sms where SendState = 0 and ReadySmsId in (%1)").arg(repeatedNumbersSql()),
        {}, error);
}

int deleteRows(const QSqlDatabase& db, const QList<qint64>& ids, QString* error)
{
    Db::Transaction transaction(db);
    int deleted = 0;
    for (qint64 id : ids) {
        const int n
            = affected(db, QStringLiteral("delete from Ready_sms where ReadySmsId = ? and SendState = 0"), {id}, error);
        if (n < 0)
            return -1;
        // An id that is gone or no longer waiting adds 0, so the answer can be smaller than the
        // list.
        deleted += n;
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return -1;
    }
    return deleted;
}

int deleteAll(const QSqlDatabase& db, QString* error)
{
    return affected(db, QStringLiteral("delete from Ready_sms where SendState = 0"), {}, error);
}

int count(const QSqlDatabase& db, const QString& carrier)
{
    QVariantList values;
    // Wrapping the grid's own select makes the count follow the same filter and include marked
    // rows. gridSelect also fills the values, so it has to run before the query below.
    const QString sql = QStringLiteral("select count(*) from (%1)").arg(gridSelect(carrier, &values));
    return Db::scalar(db, sql, values).toInt();
}

bool hasWaiting(const QSqlDatabase& db, const QString& carrier, QString* error)
{
    QVariantList values;
    QString sql = QStringLiteral("select 1 from Ready_sms where SendState = 0");
    if (carrier != filterAll() && !carrier.isEmpty()) {
        sql += QStringLiteral(" and MobileType = ?");
        values << carrier;
    }
    QSqlQuery q = Db::query(db, sql + QStringLiteral(" limit 1"), values, error);
    return q.next();
}

std::optional<QueueRow> takeNext(const QSqlDatabase& db, const QString& carrier, QString* error)
{
    // One statement picks and marks the row, so that a cleaning of the window in between cannot slip in.
    QVariantList values;
    QString pick = QStringLiteral("select ReadySmsId from Ready_sms where SendState = 0");
    if (carrier != filterAll() && !carrier.isEmpty()) {
        pick += QStringLiteral(" and MobileType = ?");
        values << carrier;
    }
    // The lowest waiting id goes first: with 4 marked and 6 and 8 waiting, row 6 is taken.
    pick += QStringLiteral(" order by ReadySmsId limit 1");
    QSqlQuery q = Db::query(db,
        QStringLiteral("update Ready_sms set SendState = 1 where ReadySmsId = (%1) "
                       "returning ReadySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType")
            .arg(pick),
        values, error);
    if (!q.isActive() || !q.next())
        return std::nullopt;
    QueueRow row = rowOf(q);
    // The fields are copied out before this, since ending the statement drops its values.
    q.finish();
    return row;
}

bool finish(const QSqlDatabase& db, const QueueRow& row, const SentRecord& record, QString* error)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // Leaving before the commit keeps the row in the queue with its mark, where markUnlogged or
    // recoverInterrupted can still reach it.
    if (!insertLog(db, row, record, error)
        || !Db::exec(db, QStringLiteral("delete from Ready_sms where ReadySmsId = ?"), {row.id}, error))
        return false;
    // An empty number would match every customer stored with an empty mobileNo and date them all.
    if (record.ok && !row.mobileNo.isEmpty()) {
        const QVariant today = DbDates::bind(Clock::today());
        if (!Db::exec(db, QStringLiteral("update S_CustomInfo set LastSmsDate = ?, AlarmDate = ? where mobileNo = ?"),
                {today, today, row.mobileNo}, error))
            return false;
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

// The states 2 and 3 are out of reach of takeNext, which wants 0, and of release, which wants 1,
// so a message with a known outcome is not sent again.
bool markUnlogged(const QSqlDatabase& db, qint64 id, bool ok)
{
    return Db::exec(db, QStringLiteral("update Ready_sms set SendState = ? where ReadySmsId = ?"),
        {ok ? SentUnlogged : FailedUnlogged, id});
}

bool release(const QSqlDatabase& db, qint64 id, QString* error)
{
    return Db::exec(
        db, QStringLiteral("update Ready_sms set SendState = 0 where ReadySmsId = ? and SendState = 1"), {id}, error);
}

// Call it while no worker is sending: it takes every row whose state is not 0, so a message in
// progress would be logged as failed and removed.
QList<InterruptedRow> recoverInterrupted(const QSqlDatabase& db, QString* error)
{
    QList<InterruptedRow> rows;
    {
        // The rows are gathered first and the query goes out of scope, so finish does not change
        // the table while it is still being read.
        QSqlQuery q = Db::query(db,
            QStringLiteral("select ReadySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType, SendState "
                           "from Ready_sms where SendState <> 0 order by ReadySmsId"),
            {}, error);
        while (q.next()) {
            InterruptedRow r;
            r.row = rowOf(q);
            const int state = q.value(6).toInt();
            r.kind = state == SentUnlogged ? InterruptedRow::Kind::Sent
                : state == FailedUnlogged  ? InterruptedRow::Kind::Failed
                                           : InterruptedRow::Kind::Unknown;
            rows << r;
        }
    }
    QList<InterruptedRow> done;
    for (const InterruptedRow& r : rows) {
        SentRecord record;
        record.ok = r.kind == InterruptedRow::Kind::Sent;
        record.sender = QStringLiteral("默认");
        // The first failure stops the loop. Rows after it keep their marks for a later call, and
        // the answer lists just those that were logged.
        if (!finish(db, r.row, record, error))
            break;
        done << r;
    }
    return done;
}

// True is a possibility, not a proof: an uncut text of 199 or 200 units gives it too, and
// insertLog then merely stores that text twice.
bool logTextMayBeCut(const QString& logText)
{
    // A cut keeps 200 units, or 199 where the 200th began a surrogate pair.
    return logText.size() >= kLogTextLength - 1;
}

QString logText(const QString& text)
{
    if (text.size() <= kLogTextLength)
        return text;
    // With 201 units and a high surrogate at index 199, n drops to 199 and the pair is left out
    // whole.
    int n = kLogTextLength;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace ReadyQueue
