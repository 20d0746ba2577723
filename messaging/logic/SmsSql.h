#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>

class QSqlQuery;

/** A statement with its bound values. */
struct SmsSql
{
    QString sql;
    QVariantList values;
};

namespace SmsSqlText {

/// "column in (…)" over one bound value that lists the ids (any number of them): bind `idArray(ids)`.
QString inIds(const QString& column);
QString idArray(const QList<qint64>& ids);
QString idArray(const QList<int>& ids);

/// Runs one prepared statement `rows` times, `bind` giving the values of each, in one transaction; answers
/// `rows`, or -1 with nothing written.
int execEach(const QSqlDatabase& db, const QString& sql, int rows, const std::function<void(QSqlQuery&, int)>& bind,
    QString* error = nullptr);

} // namespace SmsSqlText
