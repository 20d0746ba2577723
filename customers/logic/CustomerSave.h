#pragma once

#include "core/logic/CustomerCalendar.h"
#include "customers/logic/CustomerRecord.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

/** Writes a reminder inside the caller's transaction; false with the error text. */
using ReminderWriter = std::function<bool(const ReminderRequest&, QString* error)>;

/** What changed on the card since it was shown or saved, which the save brings up to date. */
struct CustomerSaveMarks
{
    bool mobileChanged = false;
    bool telChanged = false;
    bool birthdayChanged = false;
    bool serviceEndChanged = false;
};

/** A text value too long for its column. */
struct LengthFault
{
    QString column;
    QString caption;
    int maxLength = 0;
    int length = 0;

    bool isEmpty() const { return column.isEmpty(); }
    /// The refusal shown to the user.
    QString message() const;
};

/**
 * Saving a customer: the checks that need no user, the values the save fills in, and the write of the
 * row with everything that depends on it (received messages, reminders, call records) in one transaction.
 */
namespace CustomerSave {

inline const QString kSolarReminder = QStringLiteral("公历提醒");
inline const QString kLunarReminder = QStringLiteral("农历提醒");
inline const QString kNoReminder = QStringLiteral("不提醒");

/// The first changed text longer than its column allows, in the order of the columns.
LengthFault firstTooLong(const CustomerRecord& record);
/// One address, or several separated by semicolons.
bool emailLooksValid(const QString& text);

/// Empty name and company become empty texts, empty area code and post code a blank, and the
/// last contact takes the registration date (or today) while it is empty.
void fillDefaults(CustomerRecord& record, const QDate& today);

/// The birthday reminder (kind "2") of a customer as the record holds it; `name` is the name on file. A lunar date
/// comes from the registered calendar.
ReminderRequest birthdayReminder(
    const CustomerRecord& record, int customId, const QString& name, const QDate& today, const QString& dateFormat);
/// The message for a lunar birthday reminder that the lunar table cannot place.
QString lunarOutOfTable(const QDate& birth, const QString& dateFormat);
/// The service-end reminder (kind "3").
ReminderRequest serviceEndReminder(const CustomerRecord& record, int customId);

/// The whole numbers of a telephone text: its runs of digits, in order.
QStringList telephoneNumbers(const QString& text);

struct Request
{
    CustomerSaveMarks marks;
    /// The directory name the card shows, written into the customer's received messages.
    QString directoryName;
    ReminderWriter reminders;
    /// Runs after a rollback, so that whoever holds the reminders in memory reloads them.
    std::function<void()> rolledBack;
    QDate today;
    QString dateFormat = QStringLiteral("yyyy-M-d");
};

struct Result
{
    bool saved = false;
    QString error;
    /// Something the save could not do that the user should hear of (a lunar reminder outside the table).
    QString notice;
};

/**
 * Writes the record (a new one gets its id) with pinyin initials, renames the received messages of a
 * changed mobile number, writes the reminders whose marks are set and attaches the call records of
 * numbers without a customer, all in one transaction. On success the record is marked saved with its
 * defaults filled in; on failure nothing of it is on file and the record keeps what the user typed.
 */
Result save(const QSqlDatabase& db, CustomerRecord& record, const Request& request);

/// Attaches call records without a customer: by the whole mobile number and by the whole landline
/// numbers in the telephone text. Runs in the caller's transaction.
bool attachCallRecords(const QSqlDatabase& db, int customId, const QString& mobile, const QString& telephone,
    bool byMobile, bool byTelephone, QString* error);

} // namespace CustomerSave
