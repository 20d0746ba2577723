/*
 * Picks the customers for a group text, collects them in the staging table Temp_Ready_sms and
 * moves them on to Ready_sms as personalised texts. One select builder serves both the candidate
 * list and the bulk staging, so the two agree on who qualifies. The staging row keeps the name,
 * position, sex, nickname and points, and the texts are made from these when they are checked and
 * again when they are saved. The usual path is stage, check, queue; a successful queueing leaves
 * the staging table empty. State lives in the database, not in this namespace.
 */
#include "messaging/logic/GroupSendQueries.h"

#include "messaging/logic/SmsCompose.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlError>
#include <QSqlQuery>

namespace GroupSendQueries {

namespace {

const QString kCandidateColumns = QStringLiteral(
    "S_CustomInfo.CustomId, S_CustomInfo.CustomName, S_CustomInfo.mobileNo, S_CustomInfo.MobileType, "
    "S_ClassType.NodeName, S_CustomInfo.CustomSex, S_CustomInfo.CustomPosition, S_CustomInfo.CustomCompany");

// The staging row of a customer, in the column order of kStagingInsert.
const QString kStagingColumns = QStringLiteral(
    "S_ClassType.NodeName, S_CustomInfo.mobileNo, S_CustomInfo.CustomName, S_CustomInfo.MobileType, "
    "S_CustomInfo.CustomPosition, S_CustomInfo.CustomSex, S_CustomInfo.MyField10, "
    "printf('%.2f', coalesce(S_CustomInfo.NowPoint, 0))");
const QString kStagingInsert = QStringLiteral(
    "insert into Temp_Ready_sms (nodeName, mobileNo, CustomName, MobileType, CustomPosition, CustomSex, StrDef1, "
    "StrDef2) ");

// An inner join: a customer whose NodeId matches no ClassId appears neither in the list nor in the
// staging.
const QString kCustomersWithDirectory
    = QStringLiteral(" from S_CustomInfo join S_ClassType on S_CustomInfo.NodeId = S_ClassType.ClassId");

// Staged, queued and recently sent numbers leave a customer out; the sent log is searched from a bound time,
// so that its index on the number, then the time, serves the test.
SmsSql candidateSql(const CandidateFilter& filter, const QString& columns)
{
    // The placeholders are positional, so each condition is appended together with its value.
    // Moving a condition without its value would bind the rest wrongly.
    SmsSql q;
    q.sql = QStringLiteral("select ") + columns + kCustomersWithDirectory
        + QStringLiteral(" where length(S_CustomInfo.mobileNo) > 0");
    if (!filter.directoryIds.isEmpty()) {
        q.sql += QStringLiteral(" and ") + SmsSqlText::inIds(QStringLiteral("S_CustomInfo.NodeId"));
        q.values << SmsSqlText::idArray(filter.directoryIds);
    }
    // The carrier must match one of these two texts exactly; an empty or different text adds no
    // condition at all.
    if (filter.carrier == QStringLiteral("联通") || filter.carrier == QStringLiteral("移动")) {
        q.sql += QStringLiteral(" and S_CustomInfo.MobileType = ?");
        q.values << filter.carrier;
    }
    // Numbers are compared as they are stored. Because staged numbers are excluded, running
    // stageAll again with the same filter does not take the same numbers a second time.
    q.sql += QStringLiteral(
        " and not exists (select 1 from Temp_Ready_sms where Temp_Ready_sms.mobileNo = S_CustomInfo.mobileNo)"
        " and not exists (select 1 from Ready_sms where Ready_sms.MobileNo = S_CustomInfo.mobileNo)"
        " and not exists (select 1 from S_SmsLog where S_SmsLog.MobileNo = S_CustomInfo.mobileNo"
        " and S_SmsLog.CurTime >= ?)");
    // Bound last because its placeholder ends the SQL. The comparison is inclusive: a log row
    // exactly at the bound still leaves the customer out.
    q.values << DbDates::text(sentSince(filter.now, filter.hours));
    return q;
}

struct StagedRow
{
    qint64 id = 0;
    QString number;
    SmsCompose::Addressee who;
};

// A failed query gives an empty list, as next() is false on it, so `error` is what tells a failure
// from an empty table. The order by id decides which bad number queueStaged reports first.
QList<StagedRow> readStaging(const QSqlDatabase& db, QString* error)
{
    QList<StagedRow> rows;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select TempReadySmsID, mobileNo, CustomName, CustomPosition, CustomSex, StrDef1, StrDef2 "
                       "from Temp_Ready_sms order by TempReadySmsID"),
        {}, error);
    while (q.next()) {
        StagedRow r;
        r.id = q.value(0).toLongLong();
        r.number = q.value(1).toString();
        // Filled by position: name, position, sex, nickname, points. The select list above and the
        // fields of Addressee have to keep this order.
        r.who = {q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
            q.value(6).toString()};
        rows << r;
    }
    return rows;
}

} // namespace

QDateTime sentSince(const QDateTime& now, int hours)
{
    // Minutes are counted by the minute boundaries crossed, so the bound is a whole minute.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    // With now at 14:35:50 and 24 hours the bound is 14:35:00 the day before: a text logged at
    // 14:35:00 still counts, one at 14:34:59 does not. The hours are widened before the
    // multiplication, so a large count does not overflow an int.
    return minute.addSecs(-qint64(hours) * 3600);
}

SmsSql candidates(const CandidateFilter& filter)
{
    return candidateSql(filter, kCandidateColumns);
}

QString stagingSelect()
{
    return QStringLiteral("select TempReadySmsID, nodeName, CustomName, mobileNo, MobileType, CustomPosition, "
                          "CustomSex, StrDef1, StrDef2 from Temp_Ready_sms");
}

// Takes the ids as given and applies none of the candidate tests, unlike stageAll. A customer
// without a number can be staged this way; queueStaged drops such a row later.
int stageCustomers(const QSqlDatabase& db, const QList<int>& customIds, QString* error)
{
    QSqlQuery q = Db::query(db,
        kStagingInsert + QStringLiteral("select ") + kStagingColumns + kCustomersWithDirectory
            + QStringLiteral(" where ") + SmsSqlText::inIds(QStringLiteral("S_CustomInfo.CustomId"))
            + QStringLiteral(" order by S_CustomInfo.CustomId"),
        {SmsSqlText::idArray(customIds)}, error);
    return q.isActive() ? q.numRowsAffected() : -1;
}

// Uses the same conditions as candidates(), so with an equal filter, `now` included, it stages the
// rows that the list would show.
int stageAll(const QSqlDatabase& db, const CandidateFilter& filter, QString* error)
{
    const SmsSql select = candidateSql(filter, kStagingColumns);
    QSqlQuery q = Db::query(db, kStagingInsert + select.sql + QStringLiteral(" order by S_CustomInfo.CustomId"),
        select.values, error);
    return q.isActive() ? q.numRowsAffected() : -1;
}

int unstage(const QSqlDatabase& db, const QList<qint64>& ids, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("delete from Temp_Ready_sms where ") + SmsSqlText::inIds(QStringLiteral("TempReadySmsID")),
        {SmsSqlText::idArray(ids)}, error);
    return q.isActive() ? q.numRowsAffected() : -1;
}

bool clearStaging(const QSqlDatabase& db, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from Temp_Ready_sms"), {}, error);
}

int stagedCount(const QSqlDatabase& db)
{
    return Db::scalar(db, QStringLiteral("select count(*) from Temp_Ready_sms")).toInt();
}

// Counts the candidates sorted before `name`, null names first. For null, "A", "B", "C" and the
// name "B" the answer is 2; when no name is at or above it, the answer is the length of the list.
int namePosition(const QSqlDatabase& db, const CandidateFilter& filter, const QString& name)
{
    SmsSql q = candidates(filter);
    q.sql = QStringLiteral("select count(*) from (") + q.sql
        + QStringLiteral(") where CustomName is null or CustomName < ?");
    // The outer placeholder comes after those of the inner select, so the name is appended last.
    q.values << name;
    return Db::scalar(db, q.sql, q.values).toInt();
}

// Builds the texts with the same call as queueStaged, so the figures describe what a save would
// write. Rows with an empty or bad number are counted too. Of equally long texts the first one is
// kept.
TextCheck checkTexts(const QSqlDatabase& db, const QString& text, int style, bool nicknameFirst, QString* error)
{
    TextCheck check;
    for (const StagedRow& r : readStaging(db, error)) {
        ++check.rows;
        const QString personal = SmsCompose::personalise(text, style, r.who, nicknameFirst);
        if (SmsCompose::goesInParts(personal)) {
            ++check.inParts;
            if (personal.size() > check.longest.size())
                check.longest = personal;
        }
    }
    return check;
}

SaveResult queueStaged(const QSqlDatabase& db, const QString& text, int style, bool nicknameFirst)
{
    SaveResult result;
    Db::Transaction tx(db);
    QString problem = tx.error();
    const QList<StagedRow> rows = problem.isEmpty() ? readStaging(db, &problem) : QList<StagedRow>();
    QList<qint64> empty;
    // This pass sorts the rows without writing anything, which lets a bad number end the save
    // before the first update.
    for (const StagedRow& r : rows) {
        const QString number = r.number.trimmed();
        if (number.isEmpty()) {
            empty << r.id;
        } else if (!SmsCompose::isMobileNumber(number)) {
            // Tested before the append below, so the number and name stay those of the first bad
            // row.
            if (result.badRows.isEmpty()) {
                result.firstBadNumber = r.number;
                result.firstBadName = r.who.name;
            }
            result.badRows << r.id;
        }
    }
    // Returns with ok false and an empty `error`; the filled badRows tell the caller that numbers,
    // not the database, stopped the save.
    if (!result.badRows.isEmpty())
        return result;

    QSqlQuery update(db);
    // From here on each step runs only while `problem` is empty, so the first failure skips the
    // rest and reaches the rollback.
    if (problem.isEmpty()
        && !update.prepare(
            QStringLiteral("update Temp_Ready_sms set SmsInfo = ?, mobileNo = ? where TempReadySmsID = ?")))
        problem = Db::errorText(db, update.lastError());
    for (const StagedRow& r : rows) {
        if (!problem.isEmpty())
            break;
        update.addBindValue(SmsCompose::personalise(text, style, r.who, nicknameFirst));
        // The trimmed number is written back because the insert below copies it from the staging
        // table.
        update.addBindValue(r.number.trimmed());
        update.addBindValue(r.id);
        if (!update.exec())
            problem = Db::errorText(db, update.lastError());
    }
    if (problem.isEmpty() && !empty.isEmpty()) {
        result.emptyNumbers = unstage(db, empty, &problem);
    }
    // Runs after the empty rows are gone, so that they cannot reach the queue.
    if (problem.isEmpty()) {
        QSqlQuery insert = Db::query(db,
            QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, WhoSend) "
                           "select SmsInfo, mobileNo, nodeName, CustomName, MobileType, '默认' from Temp_Ready_sms "
                           "order by TempReadySmsID"),
            {}, &problem);
        if (problem.isEmpty())
            result.queued = insert.numRowsAffected();
    }
    // Within the same transaction as the insert, so a row is not left both queued and staged.
    if (problem.isEmpty())
        clearStaging(db, &problem);
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        // A fresh result, as the counts gathered so far describe work that the rollback has
        // undone.
        return SaveResult {false, 0, 0, {}, {}, {}, problem};
    }
    result.ok = true;
    return result;
}

} // namespace GroupSendQueries
