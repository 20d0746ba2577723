/*
 * Holds the registered calendar as a plain pointer, never deleted here, and supplies the default
 * batch write.
 */
#include "core/logic/CustomerCalendar.h"

namespace {
CustomerCalendar* g_calendar = nullptr;
} // namespace

CustomerCalendar* CustomerCalendar::instance()
{
    return g_calendar;
}

void CustomerCalendar::setInstance(CustomerCalendar* calendar)
{
    g_calendar = calendar;
}

QString CustomerCalendar::missing()
{
    return QStringLiteral("日历没有启动，无法写入提醒。");
}

bool CustomerCalendar::writeAll(const QSqlDatabase& db, const QList<ReminderRequest>& requests, QString* error)
{
    // Stops at the first failure; undoing the earlier writes is left to the caller's transaction.
    for (const ReminderRequest& r : requests) {
        if (!write(db, r, error))
            return false;
    }
    return true;
}
