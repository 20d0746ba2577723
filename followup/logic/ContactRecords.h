#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class CalendarStore;

/**
 * Contact records: the rows of S_CustomHistory whose recNo is a serial number (the rows "notice" and "remark"
 * are special reminders and memo notes, left out of every list of contact records). Numbering, reading, the save
 * with the customer's follow-up dates and the next-contact reminder in one transaction, and deleting.
 */
namespace ContactRecords {

inline const QString kNotice = QStringLiteral("notice");
inline const QString kRemark = QStringLiteral("remark");
/// The condition that leaves out special reminders and memo notes.
inline const QString kOnlyContacts = QStringLiteral("recNo <> 'notice' and recNo <> 'remark'");

/** The customer a record belongs to, as the editor shows him. */
struct Customer
{
    int customId = -1;
    QString name;
    QString company;
    QString nodeName; // empty when his directory row is missing
};
/// Reads a customer; false (and no error) when there is none.
bool loadCustomer(const QSqlDatabase& db, int customId, Customer* customer, QString* error = nullptr);
/// The customer of a row of S_CustomHistory (a contact record or a special reminder); false when none.
bool customerOfRecord(const QSqlDatabase& db, int historyId, Customer* customer, QString* error = nullptr);

struct Record
{
    int id = 0; // CHistoryID; 0 for a record not stored yet
    int customId = -1;
    QString recNo;
    QDateTime recTime;
    QString whoDo;
    QString recSubject;
    QString howDo;
    QString recContent;
    bool isDone = true;
    QDateTime nextTime; // invalid: no follow-up
    QString nextContent;

    friend bool operator==(const Record&, const Record&) = default;
};
/// Reads a row of S_CustomHistory; false (and no error) when there is none.
bool loadRecord(const QSqlDatabase& db, int historyId, Record* record, QString* error = nullptr);

/// "0000001" … "9999999", then "10000000" and on.
QString formatRecNo(qint64 number);
/**
 * The number of a new record: one more than the highest number of seven or more digits (the old twelve-character
 * numbers and any other text play no part), "0000001" for the first. Nothing is written.
 */
bool nextRecNo(const QSqlDatabase& db, QString* recNo, QString* error = nullptr);

/// A next-contact time at 0:00 (whatever its seconds) means 09:00 of that day.
QDateTime withWorkingHour(const QDateTime& nextTime);

/// The subject of a record's next-contact reminder: company, name and "：提醒您联系".
QString reminderDescription(const Customer& customer, const QString& shownName);

struct SaveRequest
{
    Record record;
    bool stampCustomer = false; // a new record: the customer's follow-up dates move on to its date
    bool nextTimeChanged = false; // the next-contact reminder is written anew (removed when there is no time)
    QString reminderDescription;
};
/**
 * Saves a record in one transaction: the row (a new one gets the next free number when its own was taken
 * meanwhile), the customer's LastTraceDate and alarmDate (never moved back), and the next-contact reminder in the
 * calendar. Any failure leaves the table, the customer and the calendar as they were (the store is read again).
 * On success `saved` holds the record as stored, with its id and number.
 */
bool save(const QSqlDatabase& db, CalendarStore& calendar, const SaveRequest& request, Record* saved,
    QString* error = nullptr);

/// Deletes a record with its next-contact reminder, in one transaction.
bool remove(const QSqlDatabase& db, CalendarStore& calendar, int historyId, QString* error = nullptr);

/**
 * Deletes contact records with their next-contact reminders in one transaction, however many: every record goes
 * with its reminder or nothing changes (the store is read again then). Keys of special reminders, memo notes or
 * missing rows are passed over. `removed` gets the number of records deleted.
 */
bool removeMany(const QSqlDatabase& db, CalendarStore& calendar, const QList<int>& historyIds, int* removed = nullptr,
    QString* error = nullptr);
/// The same for the contact records whose keys a select of one column gives (a list's whole query).
bool removeFound(const QSqlDatabase& db, CalendarStore& calendar, const QString& keySelect, const QVariantList& values,
    int* removed = nullptr, QString* error = nullptr);

} // namespace ContactRecords
