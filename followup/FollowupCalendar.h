#pragma once

#include "core/logic/CustomerCalendar.h"

class CalendarStore;

/**
 * The calendar as the customer book uses it: lunar dates from the lunar table, and reminders written through the
 * calendar window's store while it is there (so that its pending list follows), else through a store of their own
 * on the caller's connection.
 */
class FollowupCalendar : public CustomerCalendar
{
public:
    /// With a store, reminders are written through that one.
    explicit FollowupCalendar(CalendarStore* store = nullptr)
        : m_store(store)
    { }

    LunarDay lunarOf(const QDate& day) const override;
    QDate nextLunarDay(const QDate& from, const QString& hzDate, int nextYear) const override;
    QDate solarOf(int lunarYear, int lunarMonth, int lunarDay) const override;
    bool write(const QSqlDatabase& db, const ReminderRequest& request, QString* error) override;
    bool writeAll(const QSqlDatabase& db, const QList<ReminderRequest>& requests, QString* error) override;
    bool removeCustomer(const QSqlDatabase& db, int customId, QString* error) override;
    void rolledBack() override;

    /// Registers the program's one instance.
    static void install();

private:
    CalendarStore* m_store;
};
