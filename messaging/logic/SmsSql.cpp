/*
 * Runs one prepared statement over many rows as a single transaction, and packs a list of ids into
 * one bound value. idArray writes the JSON array that the json_each in inIds unpacks, so the
 * statement text does not change with the number of ids.
 */
#include "messaging/logic/SmsSql.h"

#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace SmsSqlText {

QString inIds(const QString& column)
{
    return column + QStringLiteral(" in (select value from json_each(?))");
}

QString idArray(const QList<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    // An empty list gives "[]", which matches no row.
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString idArray(const QList<int>& ids)
{
    return idArray(QList<qint64>(ids.begin(), ids.end()));
}

int execEach(const QSqlDatabase& db, const QString& sql, int rows, const std::function<void(QSqlQuery&, int)>& bind,
    QString* error)
{
    Db::Transaction tx(db);
    QString problem = tx.error();
    QSqlQuery q(db);
    if (problem.isEmpty() && !q.prepare(sql))
        problem = Db::errorText(db, q.lastError());
    // An error in any earlier step keeps the loop from running, and one inside it skips the
    // commit.
    for (int i = 0; i < rows && problem.isEmpty(); ++i) {
        bind(q, i);
        if (!q.exec())
            problem = Db::errorText(db, q.lastError());
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        tx.rollback();
        if (error)
            *error = problem;
        return -1;
    }
    return rows;
}

} // namespace SmsSqlText
