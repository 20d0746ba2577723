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
/// Why the ledger cannot hold an expense: its amount, or for a fee the sum of its sale's fees with it; empty when it
/// can.
QString payoutRefusal(const QSqlDatabase& db, const Payout& payout, QString* error = nullptr);
/// Inserts (id 0) or updates an expense, amount in cents, in a transaction (refused as payoutRefusal says); answers
/// the row's id, 0 on failure.
int savePayout(const QSqlDatabase& db, const Payout& payout, const QDateTime& now, QString* error = nullptr);
/// Deletes an expense in a transaction; false with the error (also when it is gone).
bool removePayout(const QSqlDatabase& db, int payoutListId, const QDateTime& now, QString* error = nullptr);

/// The item names in item-number order (the editor's drop-down).
QStringList itemNames(const QSqlDatabase& db, QString* error = nullptr);
/// Adds an item with only this name unless an item of that name exists; true when it added one.
bool addItemName(const QSqlDatabase& db, const QString& name, QString* error = nullptr);

/** One expense item (S_PayoutType). */
struct Item
{
    int id = 0; // 0: not on file yet
    QString no;
    QString name;
    QVariant money; // the default amount, null when none
    QString memo;
};
std::optional<Item> loadItem(const QSqlDatabase& db, int payoutTypeId, QString* error = nullptr);
/// Inserts (id 0) or updates an item; answers its id, 0 on failure.
int saveItem(const QSqlDatabase& db, const Item& item, QString* error = nullptr);
/// Deletes an item; the expenses keep their item name as text. False with the error (also when it is gone).
bool removeItem(const QSqlDatabase& db, int payoutTypeId, QString* error = nullptr);

struct Statement
{
    QString sql;
    QVariantList values;
};

/// Every item with its key, in item-number order.
Statement items();
QString itemsOrder();

/// The fees of one sale with `payIsDone`.
Statement salePayouts(const QString& saleNo);

/** The expense list's filter boxes; an empty text or invalid date adds no condition. */
struct Filter
{
    QDate begin;
    QDate end;
    QString item; // contains, trimmed
    QString memo; // contains, trimmed
    bool unpaidOnly = false;
    /// One item by its whole name without case ('' for expenses without a name), as the item statistics count it.
    std::optional<QString> exactItem;
};
/**
 * The expense list: every expense once with `payIsDone`, its sale's customer when it is a fee (`CustomID`,
 * `CustomName`, `CustomCompany`), `saleOnFile` and `customerOnFile` (1 when the sale, its customer exists); a fee
 * of a sale whose customer is gone still shows its sale.
 */
Statement payouts(const Filter& filter);
QString payoutsOrder();
/// The number of the expenses and their exact sum (ExactSum::fromSql), in one statement over the expense rows alone.
Statement payoutSums(const Filter& filter);

/** One record of other income (S_IncomeList). */
struct Income
{
    int id = 0; // 0: not on file yet
    QDate date;
    QString name;
    double money = 0;
    QString memo;
};
std::optional<Income> loadIncome(const QSqlDatabase& db, int incomeListId, QString* error = nullptr);
/// Inserts (id 0) or updates an income record, amount in cents; answers its id, 0 on failure.
int saveIncome(const QSqlDatabase& db, const Income& income, QString* error = nullptr);
bool removeIncome(const QSqlDatabase& db, int incomeListId, QString* error = nullptr);

struct IncomeFilter
{
    QDate begin;
    QDate end;
    QString name; // contains, trimmed
};
Statement incomes(const IncomeFilter& filter);
QString incomesOrder();

/** Count and total of a sale's fees. */
struct FeeTotal
{
    int count = 0;
    double total = 0;
};
FeeTotal feeTotal(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);

} // namespace Expenses
