#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

/**
 * Expenses, their items and other income: S_PayoutList, S_PayoutType and S_IncomeList. An expense that carries a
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

/** One expense item. */
struct Item
{
    int id = 0;
    QString no;
    QString name;
    QVariant money; // null when empty
    QString memo;
};
std::optional<Item> loadItem(const QSqlDatabase& db, int payoutTypeId, QString* error = nullptr);
int saveItem(const QSqlDatabase& db, const Item& item, QString* error = nullptr);
bool removeItem(const QSqlDatabase& db, int payoutTypeId, QString* error = nullptr);
/// The item names in item-number order (the editor's drop-down).
QStringList itemNames(const QSqlDatabase& db, QString* error = nullptr);
/// Adds an item with only this name unless an item of that name exists; true when it added one.
bool addItemName(const QSqlDatabase& db, const QString& name, QString* error = nullptr);

/** One entry of other income. */
struct Income
{
    int id = 0;
    QDate date;
    QString name;
    double money = 0;
    QString memo;
};
std::optional<Income> loadIncome(const QSqlDatabase& db, int incomeListId, QString* error = nullptr);
int saveIncome(const QSqlDatabase& db, const Income& income, QString* error = nullptr);
bool removeIncome(const QSqlDatabase& db, int incomeListId, QString* error = nullptr);

struct Statement
{
    QString sql;
    QVariantList values;
};

/** The filters of the expense and income lists; empty boxes add no condition. */
struct ListFilter
{
    QDate begin;
    QDate end;
    QString name; // contains, trimmed
    QString memo; // contains, trimmed (expenses only)
    bool unpaidOnly = false; // expenses only
};
/// Every expense once, with `payIsDone` and the customer of its sale when it belongs to one that still exists.
Statement payoutList(const ListFilter& filter);
Statement incomeList(const ListFilter& filter);
Statement itemList();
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
