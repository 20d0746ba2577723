/*
 * Builds the SQL text and bound values for searching call records, and deletes chosen records as a
 * unit. select() collects a condition for each filter box in use and joins them with "and" behind
 * a fixed column list. It runs nothing itself; the caller binds the values in the order they were
 * gathered.
 */
#include "messaging/logic/CallLogQueries.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QTime>

namespace CallLogQueries {

Statement select(const Filter& filter)
{
    Statement s;
    s.sql = QStringLiteral(
        "select t.TelRecordID, t.CustomId as TelCustomId, t.userDefField2 as CallKind, t.userDefField1 as CallNumber, "
        "t.userDefField10 as CallTime, c.CustomName, c.CustomPosition, c.CustomCompany, c.CompanyAddress, "
        "c.CustomProvince, c.CustomCity, t.userDefField6 as Summary, t.RecordTime, t.FileName, "
        "t.userDefField7 as FromPhone, t.userDefField3 as AreaCode, t.userDefField4 as Landline, "
        "t.userDefField5 as Mobile "
        "from S_TelRecord t left join S_CustomInfo c on t.CustomId = c.CustomId");
    QStringList conditions;
    // Condition and value are added together, because the question marks are matched to the values
    // by position. Blank text adds neither.
    const auto contains = [&](const QString& column, const QString& text) {
        if (text.trimmed().isEmpty())
            return;
        conditions << column + QStringLiteral(" like ?") + Db::likeEscape();
        s.values << Db::likeContains(text.trimmed());
    };
    if (filter.from.isValid()) {
        conditions << QStringLiteral("t.userDefField10 >= ?");
        s.values << DbDates::bind(QDateTime(filter.from, QTime(0, 0)));
    }
    // The last day counts in full: a call at 18:00 on the "to" date still passes, as the bound is
    // 23:59:59.
    if (filter.to.isValid()) {
        conditions << QStringLiteral("t.userDefField10 <= ?");
        s.values << DbDates::bind(QDateTime(filter.to, QTime(23, 59, 59)));
    }
    if (filter.kind != QStringLiteral("所有"))
        contains(QStringLiteral("t.userDefField2"), filter.kind);
    // A NULL file name counts as unrecorded too, hence the coalesce. If both flags are set,
    // recordedOnly wins.
    if (filter.recordedOnly)
        conditions << QStringLiteral("length(t.FileName) > 0");
    else if (filter.unrecordedOnly)
        conditions << QStringLiteral("coalesce(length(t.FileName), 0) = 0");
    contains(QStringLiteral("t.userDefField1"), filter.number);
    // A condition on a customer column also drops calls without a customer, since the left join
    // leaves those columns NULL.
    contains(QStringLiteral("c.CustomName"), filter.name);
    contains(QStringLiteral("c.CustomCompany"), filter.company);
    contains(QStringLiteral("t.userDefField6"), filter.summary);
    contains(QStringLiteral("c.CustomCity"), filter.city);
    contains(QStringLiteral("c.CustomProvince"), filter.province);
    if (filter.customId != -2) {
        conditions << QStringLiteral("t.CustomId = ?");
        s.values << filter.customId;
    }
    if (!conditions.isEmpty())
        s.sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return s;
}

bool deleteRecords(const QSqlDatabase& db, const QList<qint64>& ids, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    // The first failing delete returns before the commit, so the batch is never committed in part.
    for (const qint64 id : ids) {
        if (!Db::exec(db, QStringLiteral("delete from S_TelRecord where TelRecordID = ?"), {id}, error))
            return false;
    }
    if (!tx.commit()) {
        if (error)
            *error = tx.error();
        return false;
    }
    return true;
}

} // namespace CallLogQueries
