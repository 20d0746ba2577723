#pragma once

#include "core/logic/PhoneNumbers.h"
#include "messaging/logic/PhoneRecords.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

/**
 * What the downloads from phones and modems write: calls into the call record, contacts into the customer book and
 * messages into the received messages. Each batch is one transaction; numbers are compared normalised (the shared
 * PhoneNumbers routine and the customers' number index), and duplicates are judged against what is stored and
 * against the batch itself.
 */
namespace PhoneImports {

/// Called after each record written: how many of how many.
using Progress = std::function<void(int done, int total)>;

/// The first number written in a field ("139 0000 1111", "+86 139-0000-1111", "0571-87654321"), normalised.
PhoneNumbers::Number numberOf(const QString& text, const PhoneNumbers::AreaCodeSet& areas);

/// Brings the customers' number index up to date (before a batch: rows the batch adds are judged by the batch).
bool prepareNumberIndex(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas, QString* error = nullptr);

// ---- Calls ----

enum class CallKind { Dialled, Received, Missed };
/// "手机去电", "手机来电", "未接手机来电".
QString callKindText(CallKind kind);
/// The kind of a call of the phone's log: type 2 dialled, type 1 with a duration other than "0" received, anything
/// else missed.
CallKind callKindOf(int type, const QString& duration);

struct Call
{
    QString number; // as the phone gave it
    QDateTime time;
    CallKind kind = CallKind::Missed;
    QString duration; // whole seconds, may be empty
};

/** Where a number of a downloaded call goes in the call record. */
struct CallNumber
{
    PhoneNumbers::Number number; // for the customer match
    QString areaCode; // userDefField3 (landline)
    QString landline; // userDefField4: the landline part, or the whole number when it is no telephone number
    QString mobile; // userDefField5
};
/// The number analysis of a downloaded call: a mobile, a landline split by a known area code, or another number;
/// a number of 13 characters or more that gives another number is tried again by its last 11, then last 12
/// characters (a number dialled with a prefix).
CallNumber analyseCallNumber(const QString& number, const PhoneNumbers::AreaCodeSet& areas);

/// The duration as the call record keeps it: "0" for none, else a time text ("0:00:35").
QString durationText(const QString& seconds);

struct CallsWritten
{
    int added = 0;
    int duplicates = 0; // a stored or earlier call of the same number less than 68 s away
    bool ok = true;
    QString error;
};
/// Writes the calls in one transaction; a call is skipped when a call record of the same number (normalised) lies
/// less than 68 seconds before or after it.
CallsWritten writeCalls(const QSqlDatabase& db, const QList<Call>& calls, const PhoneNumbers::AreaCodeSet& areas,
    const Progress& progress = {});

// ---- Contacts ----

struct ContactsWritten
{
    int added = 0;
    int duplicates = 0;
    bool ok = true;
    QString error;
};
/**
 * Adds the contacts as customers of a directory, in one transaction. A contact with a mobile number is a duplicate
 * when a customer (or an earlier contact) has that number; one without, when a customer of the same name has its
 * usual phone (its work phone when the usual one is empty, its home phone when both are). A name without any number
 * is a duplicate of a customer stored before the batch under that name without a mobile or a phone. Values are
 * stored as parsed, cut to their columns.
 */
ContactsWritten writeContacts(const QSqlDatabase& db, const QList<PhoneRecords::Contact>& contacts, int classId,
    const PhoneNumbers::AreaCodeSet& areas, const QDate& today, const Progress& progress = {});

/// The rows of an upload list that the phone has already: a phone contact with a mobile number takes every row
/// with that number (normalised); one without takes the rows of its name and its work phone (both not empty).
/// Rows ascending.
QList<int> alreadyOnPhone(const QList<PhoneRecords::Contact>& rows, const QList<PhoneRecords::Contact>& phone,
    const PhoneNumbers::AreaCodeSet& areas);

// ---- Received messages ----

struct Message
{
    QString sender;
    QDateTime time;
    QString text;
};

/// The sender as stored: "+86" or "86" dropped before an 11-digit mobile number, any other number as written.
QString storedSender(const QString& sender, const PhoneNumbers::AreaCodeSet& areas);
/// The carrier of a sender nobody in the book has; `serviceAsXiaolingtong`: numbers starting 106 are "小灵通".
QString senderCarrier(const QString& sender, bool serviceAsXiaolingtong);

struct MessagesWritten
{
    int added = 0;
    int duplicates = 0; // the same sender, time and text stored already (or earlier in the batch)
    int failed = 0;
    /// Per message of the batch: true when it is stored now (added or stored before).
    QList<bool> stored;
    bool ok = true;
    QString error;
};
/// Writes the messages into Receive_Sms in one transaction, with the sender's directory, name, company and carrier
/// ("未知" without a customer). A failing row is counted and the others go on.
MessagesWritten writeMessages(const QSqlDatabase& db, const QList<Message>& messages,
    const PhoneNumbers::AreaCodeSet& areas, bool serviceAsXiaolingtong = false, const Progress& progress = {});

} // namespace PhoneImports
