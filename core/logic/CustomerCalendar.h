#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/** One call of the calendar's reminder writer: the arguments of DoMyEvent in their order. */
struct ReminderRequest
{
    QString kind;
    QString key;
    QString description;
    QString note;
    QString hzDate;
    QDateTime begin;
    QDateTime end;
    bool create = false;
    int advance = 0;

    friend bool operator==(const ReminderRequest&, const ReminderRequest&) = default;
};

/** A lunar date as year, month and day numbers (a leap month is not marked), and its words. */
struct LunarDay
{
    int year = 0;
    int month = 0;
    int day = 0;
    QString words; // 二零二四年八月十五(属龙)

    bool isEmpty() const { return year == 0; }
};

/**
 * What the customer book asks of the calendar: the lunar dates of birthdays, and the reminders it keeps for customers
 * (birthday, service end, and those of a customer's records when he goes). The calendar registers its implementation
 * at start; without one no reminder can be written, and the writers say so.
 */
class CustomerCalendar
{
public:
    virtual ~CustomerCalendar() = default;

    /// The lunar date of a day; empty outside the lunar table.
    virtual LunarDay lunarOf(const QDate& day) const = 0;
    /// The day of lunar month-day `hzDate` ("yyyy-m-d", its year ignored) on or after `from`, `nextYear` lunar years
    /// on; invalid when there is none.
    virtual QDate nextLunarDay(const QDate& from, const QString& hzDate, int nextYear) const = 0;
    /// The day of an ordinary lunar year, month and day; invalid when that lunar date does not exist.
    virtual QDate solarOf(int lunarYear, int lunarMonth, int lunarDay) const = 0;

    /// Replaces the reminder of a kind and key inside the caller's transaction.
    virtual bool write(const QSqlDatabase& db, const ReminderRequest& request, QString* error) = 0;
    /// Replaces many reminders inside the caller's transaction, the calendar brought up to date once.
    virtual bool writeAll(const QSqlDatabase& db, const QList<ReminderRequest>& requests, QString* error);
    /// Removes every reminder kept for a customer and for his records, inside the caller's transaction.
    virtual bool removeCustomer(const QSqlDatabase& db, int customId, QString* error) = 0;
    /// The caller's transaction was rolled back: reminders held in memory are read again.
    virtual void rolledBack() = 0;

    /// The calendar of the program; null while none is registered.
    static CustomerCalendar* instance();
    static void setInstance(CustomerCalendar* calendar);
    /// The message of a writer that found no calendar.
    static QString missing();
};

/** The reminder kinds of the customer book, kept by the calendar with the customer's id as key. */
namespace CustomerReminder {
inline const QString Birthday = QStringLiteral("2");
inline const QString ServiceEnd = QStringLiteral("3");
} // namespace CustomerReminder
