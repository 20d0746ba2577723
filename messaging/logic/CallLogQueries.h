#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/**
 * The SQL of the call log: the call records joined to their customers, the filter of the call search and the
 * deletion of records. Every value is bound; texts are found anywhere in their column.
 */
namespace CallLogQueries {

/** The filter boxes of the call search; empty boxes add nothing. */
struct Filter
{
    QDate from;
    QDate to;
    QString kind; // "所有" or empty: every kind; otherwise the kinds whose text contains it ("来电" …)
    bool recordedOnly = false; // "是": calls with a recording
    bool unrecordedOnly = false; // "否": calls without one
    QString number;
    QString name;
    QString company;
    QString summary;
    QString city;
    QString province;
    int customId = -2; // one customer's calls (-1: calls of nobody); -2: no condition
};

/** A statement and its values. */
struct Statement
{
    QString sql;
    QVariantList values;
};

/// The list: call records left-joined to customers, with the columns of the grid (no order; the list sorts by
/// "CallTime" newest first).
Statement select(const Filter& filter);

/// The default order of the list.
inline const QString kOrder = QStringLiteral("CallTime DESC");

/// Deletes the records in one transaction; the recordings stay on disk.
bool deleteRecords(const QSqlDatabase& db, const QList<qint64>& ids, QString* error = nullptr);

} // namespace CallLogQueries
