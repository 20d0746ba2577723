#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <optional>

/** One message waiting in the outbox queue `Ready_sms`. */
struct QueueRow
{
    qint64 id = 0;
    QString smsInfo;
    QString mobileNo;
    QString nodeName;
    QString customName;
    QString mobileType;
};

/** How a message taken from the queue ended, for its sent-log row. */
struct SentRecord
{
    bool ok = false;
    int seconds = 0; // OperateTime
    QString sender; // mobileSend
    QDateTime at; // CurTime
};

/** A queue row that an earlier run took and never finished (the program ended in between). */
struct InterruptedRow
{
    enum class Kind { Unknown, Sent, Failed };
    QueueRow row;
    Kind kind = Kind::Unknown;
};

/**
 * The SQL of the outbox queue: what the window shows and cleans, and what a sending worker takes and
 * finishes. A row being sent carries SendState 1, so that no cleaning removes it and no run takes it again;
 * its sent-log row and its removal are written in one transaction.
 */
namespace ReadyQueue {

enum SendState { Waiting = 0, Sending = 1, SentUnlogged = 2, FailedUnlogged = 3 };

/// The carrier filters of the outbox: "全部", "联通", "移动".
QString filterAll();
/// The grid's select (its columns in the order shown, no order by) and its bound values for a carrier filter.
QString gridSelect(const QString& carrier, QVariantList* values);

/// The statements of the two that follow, as they run (also for comparisons in the benchmarks).
QString exactDuplicatesSql();
QString repeatedNumbersSql();
/// Deletes every waiting row whose number and exact text occur again in a newer row or in the row being sent;
/// answers how many went (-1 on error).
int deleteExactDuplicates(const QSqlDatabase& db, QString* error = nullptr);
/// The ids of the rows whose number occurs again in a newer row.
QSet<qint64> repeatedNumberIds(const QSqlDatabase& db, QString* error = nullptr);
/// Deletes every waiting row that is not the newest of its number; answers how many went (-1 on error).
int deleteRepeatedNumbers(const QSqlDatabase& db, QString* error = nullptr);
/// Deletes waiting rows by id (a row being sent stays); answers how many went (-1 on error).
int deleteRows(const QSqlDatabase& db, const QList<qint64>& ids, QString* error = nullptr);
int deleteAll(const QSqlDatabase& db, QString* error = nullptr);
int count(const QSqlDatabase& db, const QString& carrier = filterAll());

/// Whether a row waits under the filter (cheaper than counting them).
bool hasWaiting(const QSqlDatabase& db, const QString& carrier, QString* error = nullptr);
/// Takes the first waiting row under the filter and marks it as being sent; none when the queue is empty.
std::optional<QueueRow> takeNext(const QSqlDatabase& db, const QString& carrier, QString* error = nullptr);
/// Writes the sent-log row, removes the queue row and, after a success, dates the customers with that number,
/// all in one transaction. On failure nothing of it is written and the row stays marked.
bool finish(const QSqlDatabase& db, const QueueRow& row, const SentRecord& record, QString* error = nullptr);
/// Remembers the outcome on a row whose finish failed, so that a later recovery logs it truthfully.
bool markUnlogged(const QSqlDatabase& db, qint64 id, bool ok);
/// Puts a row back to waiting (it certainly did not go out).
bool release(const QSqlDatabase& db, qint64 id, QString* error = nullptr);

/// Rows left marked by a run that never finished them: each gets its sent-log row ("否" unless it is known to
/// have gone out) and leaves the queue. Nothing is sent again.
QList<InterruptedRow> recoverInterrupted(const QSqlDatabase& db, QString* error = nullptr);

/// The first 200 characters of a text for the sent log, never half a surrogate pair.
QString logText(const QString& text);
/// Whether a sent-log text may be the cut start of a longer one. The log keeps the whole text beside such a text
/// (WholeText); rows of older versions have none.
bool logTextMayBeCut(const QString& logText);

} // namespace ReadyQueue
