#pragma once

#include "messaging/logic/SmsSql.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/**
 * The SQL of the received messages (`Receive_Sms`) and the sent log (`S_SmsLog`): the filtered lists, read
 * marks, deletions, the clearing of a listed log in one statement, and the retry of failed sends.
 */
namespace SmsLogQueries {

/** The filters of the received list; empty texts and invalid dates add no condition. */
struct ReceivedFilter
{
    QDate begin;
    QDate end;
    QString name; // contains
    QString nodeName; // equal
    QString number; // equal
    QString company; // contains
    QString content; // contains
};

/** The filters of the sent log. */
struct SentFilter
{
    QString number; // equal
    QString success; // "是" or "否"; anything else lists both
    QDate begin;
    QDate end;
    QString name; // contains
    QString nodeName; // equal
    QString content; // contains
};

/// sms_id, nodeName, CustomName, CustomCompany, sms_time, MobileNo, sms_content, MobileType, isRead.
SmsSql receivedSelect(const ReceivedFilter& filter);
/// LogId (the row's own number), isOk, CustomName, nodeName, MobileNo, CurTime, SmsInfo, OperateTime,
/// mobileSend, MobileType.
SmsSql sentSelect(const SentFilter& filter);

/// Marks a received message read; answers whether a row changed.
bool markRead(const QSqlDatabase& db, qint64 smsId, QString* error = nullptr);
/// Deletes in one statement; answers how many went, -1 on error.
int deleteReceived(const QSqlDatabase& db, const QList<qint64>& smsIds, QString* error = nullptr);
int deleteSent(const QSqlDatabase& db, const QList<qint64>& logIds, QString* error = nullptr);
/// Deletes every row the filter lists, in one statement.
int clearSent(const QSqlDatabase& db, const SentFilter& filter, QString* error = nullptr);

/** What a retry did. */
struct RetryResult
{
    bool ok = false;
    int moved = 0; // failed sends queued again and removed from the log
    QStringList badNumbers; // failed sends left in the log: their number cannot be queued
    QStringList cutTexts; // numbers of failed sends left in the log: it holds only the start of their text
    QString error;
};
/// Queues the failed sends among these log rows again with their whole texts (in the order given) and then
/// removes them from the log, in one transaction; successful sends, and failed ones whose whole text the log
/// does not hold, are left alone.
RetryResult retryFailed(const QSqlDatabase& db, const QList<qint64>& logIds);

/// The customers whose mobile number is exactly this one (at most `limit`).
QList<int> customersWithMobile(const QSqlDatabase& db, const QString& number, int limit, QString* error = nullptr);

} // namespace SmsLogQueries
