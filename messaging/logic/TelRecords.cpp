/*
 * Writes the call record table S_TelRecord, one statement per call. append inserts a row and
 * returns its id; the setters take such an id and overwrite some columns of that row through the
 * shared update helper. Some columns have several writers: userDefField10 takes the time given to
 * append, to a dial or to a recording's start, and the last one stays. elapsedText touches no
 * table and only formats a duration.
 */
#include "messaging/logic/TelRecords.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlError>
#include <QSqlQuery>

namespace TelRecords {

const QString kLandlineOut = QStringLiteral("座机去电");
const QString kMobileOut = QStringLiteral("手机去电");

namespace {
// The assignments become part of the SQL text, so callers pass fixed column lists there and put
// data into `values`, in the order of the question marks. The id is added last because its
// placeholder stands in the where clause, after the others.
bool update(const QSqlDatabase& db, const QString& assignments, qint64 id, QVariantList values, QString* error)
{
    values << id;
    return Db::exec(
        db, QStringLiteral("update S_TelRecord set %1 where TelRecordID = ?").arg(assignments), values, error);
}
} // namespace

qint64 append(const QSqlDatabase& db, const TelRecordRow& row, QString* error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField3, "
                                  "userDefField4, userDefField5, userDefField10) values (?, ?, ?, ?, ?, ?, ?)"))) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return -1;
    }
    // Bound by position: this order has to match the column list of the insert.
    for (const QVariant& v : QVariantList {
             row.customId, row.incall, row.callKind, row.areaCode, row.landline, row.mobile, DbDates::bind(row.when)})
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return -1;
    }
    return q.lastInsertId().toLongLong();
}

bool setDial(const QSqlDatabase& db, qint64 id, const QString& dialString, const QString& callKind,
    const QDateTime& when, QString* error)
{
    return update(db, QStringLiteral("userDefField1 = ?, userDefField2 = ?, userDefField10 = ?"), id,
        {dialString, callKind, DbDates::bind(when)}, error);
}

bool setRecordingStarted(
    const QSqlDatabase& db, qint64 id, const QString& fileName, const QDateTime& when, QString* error)
{
    return update(db, QStringLiteral("FileName = ?, userDefField10 = ?"), id, {fileName, DbDates::bind(when)}, error);
}

bool setRecordingFinished(
    const QSqlDatabase& db, qint64 id, const QString& fileName, const QString& recordTime, QString* error)
{
    return update(db, QStringLiteral("FileName = ?, RecordTime = ?"), id, {fileName, recordTime}, error);
}

bool clearRecording(const QSqlDatabase& db, qint64 id, QString* error)
{
    return update(db, QStringLiteral("FileName = '', RecordTime = ''"), id, {}, error);
}

bool setRecordTime(const QSqlDatabase& db, qint64 id, const QString& recordTime, QString* error)
{
    return update(db, QStringLiteral("RecordTime = ?"), id, {recordTime}, error);
}

bool setSummary(const QSqlDatabase& db, qint64 id, const QString& summary, QString* error)
{
    return update(db, QStringLiteral("userDefField6 = ?"), id, {summary}, error);
}

QString elapsedText(qint64 milliseconds)
{
    // Part seconds are dropped and a negative time counts as 0: 3725999 ms is 3725 s and gives
    // "1:02:05"; 90000000 ms gives "25:00:00".
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace TelRecords
