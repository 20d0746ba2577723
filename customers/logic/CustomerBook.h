#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class CustomerCalendar;

/**
 * What the customer list writes: deletes, moves, the group-message staging, envelope rows, the call record of a
 * customer opened for an incoming call and its day setting.
 */
namespace CustomerBook {

bool hasSales(const QSqlDatabase& db, int customId, QString* error = nullptr);

enum class DeleteOutcome { Deleted, HasSales, Failed };
/**
 * Deletes a customer without sales together with everything kept for him: contact records, call records,
 * the calendar reminders of his birthday, service end, contact records and special reminders (through the
 * calendar given, else the registered one), and his rows in the envelope and e-mail queues. One transaction: all
 * of it or nothing. Without a calendar nothing is deleted.
 */
DeleteOutcome deleteCustomer(
    const QSqlDatabase& db, int customId, CustomerCalendar* calendar = nullptr, QString* error = nullptr);

/// Answers whether to go on after `done` of `total` customers; false stops and takes the whole batch back.
using Progress = std::function<bool(int done, int total)>;

struct DeleteResult
{
    int deleted = 0;
    int withSales = 0; // kept: customers with sales are never deleted
    bool ok = true;
    bool cancelled = false;
    QString error;
};
/**
 * Deletes many customers as deleteCustomer does, all in one transaction: a failure or a cancel leaves every one of
 * them in place. Customers with sales are kept and counted.
 */
DeleteResult deleteCustomers(const QSqlDatabase& db, const QList<int>& customIds, const Progress& progress = {},
    CustomerCalendar* calendar = nullptr);

enum class Derived { Initials = 1, Carrier = 2, Both = 3 };
/**
 * Writes the columns derived from what a bulk writer stored (NAMEPY and COMPANYPY from the name and company, MobileType
 * from the mobile number) for the customers given, inside the caller's transaction. Every writer that bypasses the
 * card calls it before its commit, and TDM_ADOConn::CustomersWritten() after.
 */
bool refreshDerived(const QSqlDatabase& db, const QList<int>& customIds, Derived what, QString* error = nullptr);

/// Moves customers to a directory in one transaction; answers how many rows changed, -1 on failure.
int moveCustomers(const QSqlDatabase& db, const QList<int>& customIds, int classId, QString* error = nullptr);

struct Staged
{
    int staged = 0;
    int skipped = 0; // customers without a mobile number
    bool ok = true;
    QString error;
};
/// Empties Temp_Ready_sms and stages one row per customer with a mobile number, with his directory name.
Staged stageGroupMessage(const QSqlDatabase& db, const QList<int>& customIds);

/// Appends one envelope row per customer to S_PrintCoverTemp.
bool queueEnvelopes(const QSqlDatabase& db, const QList<int>& customIds, QString* error = nullptr);

/// Records a call that opened a customer from the incoming-call pop-up; answers the new record's id, -1 on failure.
int appendIncomingCall(const QSqlDatabase& db, int customId, const QString& callerNumber, const QString& callKind,
    const QDateTime& when, QString* error = nullptr);

/// Days without contact (s_comSetup.userDefField1); not a whole number gives 0.
int daysWithoutContact(const QSqlDatabase& db);
bool setDaysWithoutContact(const QSqlDatabase& db, const QString& text, QString* error = nullptr);

} // namespace CustomerBook
