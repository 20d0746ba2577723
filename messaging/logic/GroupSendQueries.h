#pragma once

#include "messaging/logic/SmsSql.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/**
 * The SQL of the group send: the customers that may still get the text, the staging table `Temp_Ready_sms`
 * and the save that personalises the staged texts and queues them in `Ready_sms`, all or nothing.
 */
namespace GroupSendQueries {

/** What narrows the candidate list. */
struct CandidateFilter
{
    QList<int> directoryIds; // empty: every directory
    QString carrier; // "联通" or "移动"; anything else: every carrier
    int hours = 24; // customers with a sent-log row this recent are left out
    QDateTime now;
};

/// The earliest sent-log time that still leaves a customer out: every time whose minute lies at most
/// `hours` × 60 minutes before the minute of `now` (and every later one).
QDateTime sentSince(const QDateTime& now, int hours);

/// Customers with a mobile number in a directory, neither staged, nor queued, nor sent to since the bound;
/// columns CustomId, CustomName, mobileNo, MobileType, NodeName, CustomSex, CustomPosition, CustomCompany.
SmsSql candidates(const CandidateFilter& filter);
/// The staging rows: TempReadySmsID, nodeName, CustomName, mobileNo, MobileType, CustomPosition, CustomSex,
/// StrDef1 (nickname), StrDef2 (points).
QString stagingSelect();

/// Stages these customers (one row each); answers the rows staged, -1 on error.
int stageCustomers(const QSqlDatabase& db, const QList<int>& customIds, QString* error = nullptr);
/// Stages every candidate of the filter.
int stageAll(const QSqlDatabase& db, const CandidateFilter& filter, QString* error = nullptr);
/// Removes staging rows by id; answers how many went, -1 on error.
int unstage(const QSqlDatabase& db, const QList<qint64>& ids, QString* error = nullptr);
bool clearStaging(const QSqlDatabase& db, QString* error = nullptr);
int stagedCount(const QSqlDatabase& db);

/// The place (from 0) of the first candidate whose name is not below `name` when the list is sorted by name.
int namePosition(const QSqlDatabase& db, const CandidateFilter& filter, const QString& name);

/** The staged texts as they would go. */
struct TextCheck
{
    int rows = 0;
    int inParts = 0; // texts that go as more than one message
    QString longest; // the longest such text (for the wording of the question)
};
TextCheck checkTexts(const QSqlDatabase& db, const QString& text, int style, bool nicknameFirst, QString* error);

/** What a save did. */
struct SaveResult
{
    bool ok = false;
    int queued = 0;
    int emptyNumbers = 0; // staging rows without a number, dropped
    QList<qint64> badRows; // staging rows whose number cannot be queued (nothing was written)
    QString firstBadNumber;
    QString firstBadName;
    QString error;
};
/// Writes every staged text, drops the rows without a number, queues the rest with one insert-select and
/// empties the staging table, in one transaction. A number that cannot be queued stops the save before
/// anything is written.
SaveResult queueStaged(const QSqlDatabase& db, const QString& text, int style, bool nicknameFirst);

} // namespace GroupSendQueries
