#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

/**
 * Expenses and their items: S_PayoutList and S_PayoutType. An expense that carries a
 * sale's number is a fee of that sale; writing or deleting it recomputes the sale's fee total in the same
 * transaction, for the sale it left as for the sale it joined.
 */
namespace Expenses {

/// The payment mark of an unpaid expense ("未支付"); any other mark, or none, reads as paid.
QString unpaidMark();
QString paidMark();

/** One expense (a fee of a sale when saleNo is set). */
struct Payout
{
    int id = 0; // 0: not on file yet
    QDate date;
    QString name;
    double money = 0;
    QString memo;
    QString saleNo;
    QString mark; // userDefField1
};
std::optional<Payout> loadPayout(const QSqlDatabase& db, int payoutListId, QString* error = nullptr);
/// Inserts (id 0) or updates an expense, amount in cents, in a transaction; answers the row's id, 0 on failure.
int savePayout(const QSqlDatabase& db, const Payout& payout, const QDateTime& now, QString* error = nullptr);
/// Deletes an expense in a transaction; false with the error (also when it is gone).
bool removePayout(const QSqlDatabase& db, int payoutListId, const QDateTime& now, QString* error = nullptr);

/// The item names in item-number order (the editor's drop-down).
QStringList itemNames(const QSqlDatabase& db, QString* error = nullptr);
/// Adds an item with only this name unless an item of that name exists; true when it added one.
bool addItemName(const QSqlDatabase& db, const QString& name, QString* error = nullptr);

struct Statement
{
    QString sql;
    QVariantList values;
};

/// The fees of one sale with `payIsDone`.
Statement salePayouts(const QString& saleNo);

/** Count and total of a sale's fees. */
struct FeeTotal
{
    int count = 0;
    double total = 0;
};
FeeTotal feeTotal(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);

} // namespace Expenses
