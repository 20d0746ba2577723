#pragma once

#include "core/logic/CustomerCalendar.h"
#include "followup/logic/CalendarStore.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

/**
 * The reminders of the system on the calendar store: the one way reminders are written (DoMyEvent),
 * the lunar dates of yearly reminders, clearing and postponing, and the texts of pending reminders.
 */
namespace Reminders {

/// Reminder kinds, kept in UserField0 of an event; the key goes into UserField1.
namespace Kind {
inline const QString NextContact = QStringLiteral("1");
inline const QString Birthday = QStringLiteral("2");
inline const QString ServiceEnd = QStringLiteral("3");
inline const QString SpecialOnce = QStringLiteral("4");
inline const QString SpecialYearly = QStringLiteral("5");
} // namespace Kind

inline constexpr int kUserFieldKind = 0;
inline constexpr int kUserFieldKey = 1;
inline constexpr int kUserFieldLunarDate = 4;

/**
 * Replaces the reminder of a kind and key: deletes its events (kinds "4" and "5" share their keys)
 * and, when `checkboxState` is set, adds the new event; `iPreMin` is the lead in days, 0 for 15
 * minutes. All of it is one transaction (a savepoint inside a caller's transaction). A new event
 * needs an end after its start; otherwise nothing changes. False with the error text on failure.
 */
bool DoMyEvent(CalendarStore& store, const QString& sFlag, const QString& sKeyId, const QString& sDescription,
    const QString& sNote, const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime,
    bool checkboxState, int iPreMin, QString* error = nullptr);

/// DoMyEvent for many reminders at once, all in one savepoint, the store posted once.
bool DoMyEvents(CalendarStore& store, const QList<ReminderRequest>& requests, QString* error = nullptr);

/// The lunar date of a day as text (二零二四年八月十五(属龙)) and numbers; empty and zeros outside the table.
QString gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay);
/**
 * The day of lunar month-day `sHzDate` ("yyyy-m-d", its year ignored) in the lunar year of `thisBirth`
 * plus `iNextYear`, or in the year after when that day lies before `thisBirth`; a day 30 that the month
 * lacks becomes 29. An invalid date when there is no such day (bad text, outside the table).
 */
QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear);

/// "星期日" … "星期六".
QString ToCnWeek(const QDate& CuDate);
/// How far a start lies from now: "已过期 20 分钟", "距现在还有 3 小时", "距现在还有 3 天".
QString dealMin(const QDateTime& dtDateTime, const QDateTime& now);
/// The ISO 8601 week of the month (weeks begin on Monday and belong to the month of their Thursday).
int weekOfMonth(const QDate& date, int* year = nullptr, int* month = nullptr);
/// The iweekNo-th weekday (1 Monday … 7 Sunday) of a month, or of the first later month that has one.
QDate getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay);

/// The text of an event's repetition ("每年 9月17日 提醒"), empty for none.
QString repeatText(const CalendarEvent& event);
QString birthdayText(const QDateTime& start, const QDateTime& now);
/// The start as the pending list shows it: date, time unless midnight, and the weekday.
QString startText(const QDateTime& start);

enum class RowVariant {
    Alert, // an alert shows the row: birthdays read "[今日寿星]" and the like
    Rebuild, // the pending window is rebuilt: birthdays read "(生日提醒：9月17日)"
};
/// The six cells of a pending reminder: number, description, due text, kind, key, start.
QStringList noticeRow(const CalendarEvent& event, const QDateTime& now, RowVariant variant);

/// The day of a yearly event first on `first` in a later year: moved a year at a time, a 29 February becomes the
/// 28th and stays there.
QDate yearlyDay(const QDate& first, int year);
/// The next occurrence of a repeating event; false when it has none or it lies past the range end.
bool nextOccurrence(const CalendarEvent& event, QDateTime* start, QDateTime* end);
/**
 * The first occurrence that starts after `moment`, at least one on from the event's own: the next occurrence taken
 * again and again. False when there is none within the range end.
 */
bool nextOccurrenceAfter(const CalendarEvent& event, const QDateTime& moment, QDateTime* start, QDateTime* end);
/**
 * Clears a reminder: disarms it, or moves it to its first occurrence after now within its range (a reminder
 * several periods behind comes back at its next real date). False when not loaded.
 */
bool clearReminder(CalendarStore& store, int recordId, QString* error = nullptr);
/**
 * Clears several reminders in one transaction. Numbers the store does not hold are skipped; `cleared` gets the
 * others. False when none was held, or when the write failed (then nothing changed, and the error says why).
 */
bool clearReminders(CalendarStore& store, const QList<int>& recordIds, QList<int>* cleared, QString* error = nullptr);
/**
 * Clears the armed reminders of these numbers straight in the table, on a connection of the caller's (inside its
 * transaction), in a few statements whatever their number: each moves to its first occurrence after `clearedAt`
 * or is disarmed. `written` gets the events as written; numbers not in the table, or no longer armed, are left
 * out. False with the error when a statement failed.
 */
bool clearRemindersAt(const QSqlDatabase& db, const QList<int>& recordIds, const QDateTime& clearedAt,
    QList<CalendarEvent>* written, QString* error = nullptr);
/// Silences a reminder until `until`. False when not loaded.
bool snoozeReminder(CalendarStore& store, int recordId, const QDateTime& until, QString* error = nullptr);
/// Silences several reminders until `until`, in one transaction; as clearReminders.
bool snoozeReminders(CalendarStore& store, const QList<int>& recordIds, const QDateTime& until, QList<int>* snoozed,
    QString* error = nullptr);

} // namespace Reminders
