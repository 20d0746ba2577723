#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class CalendarStore;

/**
 * Special reminders and memo notes: the rows of S_CustomHistory whose recNo is "notice" (a date to be reminded
 * of for a customer, once or every year by its solar or lunar date, with its calendar event of kind "4" or "5")
 * and "remark" (a dated note with an attached file, no event).
 */
namespace SpecialReminders {

inline const QString kOnce = QStringLiteral("只提醒一次");
inline const QString kSolarYearly = QStringLiteral("每年公历提醒");
inline const QString kLunarYearly = QStringLiteral("每年农历提醒");
/// The reminder types in the order the editor lists them.
inline const QStringList kTypes = {kSolarYearly, kLunarYearly, kOnce};
inline constexpr int kMostNoticeDays = 31;

/** A special reminder, or a memo note (then `nextContent` is the attached file and the date is `recTime`). */
struct Record
{
    int id = 0; // CHistoryID; 0 for a row not stored yet
    int customId = -1;
    QString recNo;
    QDateTime recTime;
    QString whoDo; // the reminder type
    QString howDo; // days of notice, as text
    QDateTime nextTime; // the reminder's date
    QString recSubject;
    QString recContent;
    QString nextContent; // a memo's file
    bool isDone = true;

    friend bool operator==(const Record&, const Record&) = default;
};

/// A new reminder or memo of a customer, made today.
Record newRecord(int customId, const QString& recNo);
/// Reads a row; false (and no error) when there is none.
bool load(const QSqlDatabase& db, int historyId, Record* record, QString* error = nullptr);

/// Days of notice from the stored text: a whole number 0 to 31; anything else reads as 0.
int noticeDays(const QString& howDo);

/** The calendar event of a reminder, as its save writes it. */
struct Schedule
{
    QString kind; // "4" once, "5" yearly
    QDateTime start;
    QDateTime end;
    QString lunarDate; // "yyyy-m-d" for a lunar yearly reminder
    QString descriptionSuffix; // "[每年公历提醒]", "[每年农历提醒]" or nothing
    int lead = 0; // days of notice; 0 for 15 minutes
};
/**
 * The event of a reminder saved on `today`: once on its date; yearly on its month and day this year, or next
 * year when that is past (28 February for 29 February in a common year); yearly lunar on the next day on or
 * after today with its lunar month and day. False with the reason when it has none (no date, an unknown type,
 * a date without a lunar date, a lunar day past the table).
 */
bool schedule(const Record& reminder, const QDate& today, Schedule* plan, QString* error = nullptr);

/**
 * Saves a reminder in one transaction: the row (a new one gets its id) and its event, which replaces every
 * kind "4" and "5" event of that id. `customerName` begins the event's subject. Any failure leaves the table
 * and the calendar as they were. On success `saved` holds the row as stored.
 */
bool saveNotice(const QSqlDatabase& db, CalendarStore& calendar, const Record& reminder, const QString& customerName,
    const QDate& today, Record* saved, QString* error = nullptr);
/// Deletes a reminder with its event, in one transaction.
bool removeNotice(const QSqlDatabase& db, CalendarStore& calendar, int historyId, QString* error = nullptr);

/// Saves a memo note (no event); on success `saved` holds the row as stored.
bool saveRemark(const QSqlDatabase& db, const Record& remark, Record* saved, QString* error = nullptr);
bool removeRemark(const QSqlDatabase& db, int historyId, QString* error = nullptr);

} // namespace SpecialReminders
